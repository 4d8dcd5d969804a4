#pragma once
// Where the picture of a taxon is looked for in a folder: the name with ".bmp", the name with its
// blanks as "_" and ".bmp", then the same two with ".jpg". Names that are not plain file names
// (a path separator, "." or "..", a NUL) have no picture, and no candidate leaves the folder.

#include <filesystem>
#include <string>

namespace orva {

enum TTaxonPictureKind { tpkNone, tpkBitmap, tpkJpeg };

struct TTaxonPictureFile {
  TTaxonPictureKind Kind = tpkNone;
  std::filesystem::path Path;
};

// True when Name can be a file name directly in a folder.
bool IsPlainPictureName(const std::string& Name);
// The first existing candidate for Name in Folder, or tpkNone.
TTaxonPictureFile FindTaxonPicture(const std::filesystem::path& Folder, const std::string& Name);

}  // namespace orva
