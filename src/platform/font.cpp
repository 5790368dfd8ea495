// The choice of families that text may be set in, shared by every font service.
#include "platform/font.h"

#include <algorithm>

namespace velmora {

std::vector<std::u16string> SelectTextFaces(const std::vector<FontFaceCandidate>& candidates) {
  std::vector<std::u16string> faces;
  for (const auto& c : candidates) {
    if (!c.Outline || !c.Japanese || c.Family.empty()) continue;
    if (c.Spacing != 90 && c.Spacing != 100) continue;
    faces.push_back(c.Family);
  }
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

}  // namespace velmora
