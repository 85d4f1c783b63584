// Splits one "$$$" meta-quote command into its lower-case name, argument text and arguments.
#pragma once

#include <string>
#include <vector>

void ParseCommand(const std::string &text, std::string &name, std::vector<std::string> &args,
                  std::string &argText);
