# Function bodies longer than max lines, for scripts/function-size.sh:
# prints "FILE:LINE: N lines: HEAD" for each. Brace depth is tracked with
# strings, character literals and comments taken out; a body is a brace
# block opened outside any other body whose head (the text since the last
# ';', '{' or '}') ends in ')' with qualifiers after it allowed, and is no
# statement's.

# The line without its comments and the insides of its literals; in_comment
# and raw_end carry a comment or a raw string over to the next line.
function strip(s, out, i, c, n, q, rest, e) {
  out = ""
  n = length(s)
  for (i = 1; i <= n; i++) {
    c = substr(s, i, 1)
    if (in_comment) {
      if (c == "*" && substr(s, i + 1, 1) == "/") {
        in_comment = 0
        i++
      }
      continue
    }
    if (c == "/" && substr(s, i + 1, 1) == "/") break
    if (c == "/" && substr(s, i + 1, 1) == "*") {
      in_comment = 1
      i++
      continue
    }
    if (c == "\"" && substr(s, i - 1, 1) == "R") {  # R"delim( ... )delim"
      q = index(substr(s, i + 1), "(")
      raw_end = ")" substr(s, i + 1, q - 1) "\""
      rest = substr(s, i + q + 1)
      e = index(rest, raw_end)
      if (!e) return out
      i = i + q + e + length(raw_end) - 1
      raw_end = ""
      out = out "\"\""
      continue
    }
    if (c == "\"" || c == "'") {
      q = c
      for (i++; i <= n && substr(s, i, 1) != q; i++)
        if (substr(s, i, 1) == "\\") i++
      out = out q q
      continue
    }
    out = out c
  }
  return out
}

function is_body(head, t) {
  t = head
  gsub(/[ \t]+$/, "", t)
  while (sub(/[ \t]*(const|override|final|noexcept|mutable)$/, "", t)) continue
  if (t !~ /\)$/) return 0
  return head !~ /(^|[^a-zA-Z_0-9])(if|for|while|switch|catch|return)[ \t]*\(/
}

FNR == 1 { depth = 0; body = 0; in_comment = 0; raw_end = ""; head = "" }

{
  line = $0
  if (raw_end != "") {
    e = index(line, raw_end)
    if (!e) next
    line = substr(line, e + length(raw_end))
    raw_end = ""
  }
  s = strip(line)
  if (s ~ /^[ \t]*#/) next
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c == "{") {
      depth++
      if (!body && is_body(head)) {
        body = depth
        start = FNR
        name = head
      }
      head = ""
    } else if (c == "}") {
      if (body && depth == body) {
        if (FNR - start + 1 > max) {
          gsub(/^[ \t]+|[ \t]+$/, "", name)
          gsub(/[ \t]+/, " ", name)
          print FILENAME ":" start ": " FNR - start + 1 " lines: " name
        }
        body = 0
      }
      depth--
      head = ""
    } else if (c == ";") {
      head = ""
    } else {
      head = head c
    }
  }
  head = head " "
}
