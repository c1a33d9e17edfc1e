#pragma once
// The applications as JSON lines: one object per application, on a line of
// its own, with the same facts as the CSV columns (null where the log does
// not give one) and "answers", an object from each column name to the
// answer, null for an answer the run did not give:
//   {"application":1,"offset":0,"split":"log","reason":"completed",...,
//    "answers":{"Handle":"countess",...}}
#include <string>

#include "apps/listing.h"

namespace qevnet::apps {

std::string json_lines_listing(const Listing& listing);

}  // namespace qevnet::apps
