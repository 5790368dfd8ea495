// The live movie object count.
#include "movie/movie_com.h"

namespace velmora {

uint32_t MovieComCount = 0;

void MovieComAddRef() { ++MovieComCount; }

void MovieComRelease() {
  if (MovieComCount > 0) --MovieComCount;
}

}  // namespace velmora
