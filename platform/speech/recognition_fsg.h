// The decoder's finite-state grammar for a list of phrases and garbage words, built directly instead of
// through the decoder's JSGF compiler. That compiler puts every one-word alternative on the same pair
// of states, and the decoder checks each new link against every link already there, and it looks each
// word up in its vocabulary by a linear search: 10,000 words took 0.7 s, 30,000 words 5 s. Here every
// word gets its id from a hash map and the one-word alternatives are spread over small groups, each
// with its own state and an empty link on to the end, so both costs stay linear.
//
// The language is the JSGF one (NyMakeJsgf): the same words, the same weights (phrases 1, garbage the
// weight given, as the JSGF text gives it), multi-word phrases as chains of states.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct fsg_model_s;
struct logmath_s;

// One-word alternatives per group state: short enough that the decoder's duplicate check costs little,
// few enough states that its per-state tables stay small at 100,000 words.
inline constexpr std::size_t kNyFsgGroupSize = 256;

// A new grammar (the caller frees it with fsg_model_free), or null when cancelled returned true (asked
// now and then). lw is the decoder's language weight, as the JSGF compiler is given it.
fsg_model_s *NyBuildWordFsg(logmath_s *lmath, float lw, const std::vector<std::string> &phrases,
                            const std::vector<std::string> &garbage, double garbageWeight,
                            const std::function<bool()> &cancelled = {});
