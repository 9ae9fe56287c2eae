// The sample mailer day the demo reports on. The demo derives every other
// data file (links, transfer, lines) from these sessions.
#pragma once

#include <vector>

#include "data_files.h"

namespace datafiles {

// A day of a mailer with two dial-up lines and a TCP/IP channel (line 3).
const std::vector<SessionData>& demo_sessions();

// Writes the five data files of that day into the folder: the two session
// files, and the link, transfer and lines files derived from the sessions.
// Throws std::runtime_error when one cannot be written.
void write_demo_data(const DataFolder& folder);

}  // namespace datafiles
