// velmora-art: draws a picture description (see art/art.h) into a PAM file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "art/art.h"

// Reads the description, draws it in memory and writes the picture just when drawing reported no
// error, so a bad description leaves an existing output file alone; wrong usage returns 2, other
// failures return 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora-art DESCRIPTION.txt OUT.pam\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "velmora-art: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  velmora::art::Picture picture;
  std::string error = velmora::art::Draw(text.str(), &picture);
  if (error.empty()) error = velmora::art::WritePam(argv[2], picture);
  if (!error.empty()) {
    std::fprintf(stderr, "velmora-art: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
