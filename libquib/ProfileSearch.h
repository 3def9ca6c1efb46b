// Pure pieces of the profile-directory search.  Private to the message layer.
#ifndef QUIB_PROFILESEARCH_H
#define QUIB_PROFILESEARCH_H

#include <string>
#include <vector>

namespace QUIB {
namespace ProfileSearch {

// The lengths of the prefixes of a locale name that are tried, in order:
// the whole name, then the name up to its first "@", ".", "_" and " ";
// a cut whose character is missing, or that leaves nothing, is left out.
std::vector<int> locale_cuts(const char *name, int length);

// The pieces of a PATH value, in order; empty pieces are left out.
std::vector<std::string> path_pieces(const char *path);

} // namespace ProfileSearch
} // namespace QUIB

#endif
