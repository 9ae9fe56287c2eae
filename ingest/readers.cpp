// The table of readers. A third mailer's log gets its reader in a folder
// of its own and one row here.
#include "binkd_reader.h"
#include "ifcico_reader.h"
#include "ingest.h"

namespace ingest {

std::span<const LogFormat* const> log_formats() {
  static constexpr const LogFormat* kFormats[] = {&kBinkdLog, &kIfcicoLog};
  return kFormats;
}

}  // namespace ingest
