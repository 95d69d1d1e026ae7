// A refusal of a content source, pointing at the place a writer must mend.
#pragma once

#include <string>
#include <vector>

namespace wray::gen {

struct SourceError {
  std::string file;
  int line = 0;    // 1-based; 0 when the fault is the file as a whole
  int column = 0;  // 1-based, in characters; 0 when the whole line is meant
  std::string reason;
};

using Errors = std::vector<SourceError>;

// "file:line:column: reason", the form editors jump to.
std::string describe(const SourceError& error);

}  // namespace wray::gen
