#pragma once
// The applications as CSV (RFC 4180): a header row, then one row per
// application, CR LF line ends, a field quoted when it holds a comma, a
// quote or a line end, and a quote inside doubled. The columns:
// application, offset, split, reason, error, cause, records, started,
// ended, pid, node, name, handle, then one per answer, named by the form.
// An answer the run did not give is empty; the records column says how
// many it gave.
#include <string>

#include "apps/listing.h"

namespace qevnet::apps {

std::string csv_listing(const Listing& listing);

}  // namespace qevnet::apps
