/* A tiny host of an installed dodove, built with the installed CMake
   package and with pkg-config: it sets the library up, prints its version
   record and appends the detail table of DATA to REPORT.
     host DATA REPORT */
#include <dodove.h>
#include <stdio.h>
#include <string.h>

static void set(ShortStr* s, const char* text) {
  size_t n = strlen(text);
  if (n > sizeof s->text) n = sizeof s->text;
  s->len = (uint8_t)n;
  memcpy(s->text, text, n);
}

int main(int argc, char** argv) {
  DllNfo nfo;
  ReportRequest request;
  DetailTableOptions options;
  const DllVersionInfo* v;
  int32_t result;
  FILE* report;

  if (argc != 3) {
    fprintf(stderr, "usage: host DATA REPORT\n");
    return 2;
  }
  memset(&nfo, 0, sizeof nfo);
  ExtDLLNfo(&nfo);
  if (nfo.ReplyLen != 6 || memcmp(nfo.Reply, "ExtDLL", 6) != 0) {
    fprintf(stderr, "ExtDLLNfo: no reply\n");
    return 1;
  }
  v = GetDLLVersionInfo();
  printf("version %.*s, %.*s, %d\n", v->VersionText.len, v->VersionText.text, v->Description.len,
         v->Description.text, (int)v->VersionCode);

  /* The library appends only; the host makes the report file. */
  report = fopen(argv[2], "ab");
  if (!report) {
    perror(argv[2]);
    return 1;
  }
  fclose(report);
  memset(&request, 0, sizeof request);
  set(&request.DataPath, argv[1]);
  set(&request.ReportPath, argv[2]);
  memset(&options, 1, sizeof options);
  result = MakeDetailTable(&request, &options);
  printf("MakeDetailTable: %d\n", (int)result);
  return result == DODOVE_OK ? 0 : 1;
}
