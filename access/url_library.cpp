// The URL library's compiled part, built into this library once instead of linking a Boost
// library: the same source serves the Linux build and the Windows cross build.
#include <boost/url/src.hpp>
