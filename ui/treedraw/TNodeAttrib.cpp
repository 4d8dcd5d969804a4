/*
 * Holds the drawing attributes of a tree node or group, with an optional image, and stores them in
 * session files. Pictures loaded as JPEG keep their original bytes in Picture beside the decoded
 * Image, and IsJpeg tells which of the two is saved. WriteToFile writes the current record layout,
 * while ReadFromFile also accepts older ones by testing a version number before the fields that
 * were added. Reading fills a temporary entry and takes it over through Assign, which does not
 * carry the name.
 */
#include "ui/treedraw/TNodeAttrib.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"
#include "ui/treedraw/MTreeDrawRecords.h"

namespace orva {

namespace {

// Sets both the tag that WriteToFile writes and the threshold by which ReadFromFile recognises a
// tagged record, so changing it affects both.
constexpr int kRecordVersion = 11;
constexpr int kImageLimitMb = 256;

// Without a format the reader detects the type from the content. The result is a null image when
// the bytes cannot be decoded or would need more than 256 MB.
QImage Decode(const QByteArray& bytes, const char* format = nullptr) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(kImageLimitMb);
  return reader.read();
}

QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return bytes;
}

}  // namespace

TNodeAttrib::TNodeAttrib() {
  Font.Name = "Arial";
  Font.SetHeight(-15);
  Font.Color = clWindowText;
  Font.CharSet = 1;
  CaptionFont.Height = 15;
  // Points from pixels at 96 dpi: 15 * 72 / 96 is 11.25, which integer division makes 11.
  CaptionFont.Size = 15 * 72 / 96;
}

// Copies everything listed here but not Name, so a caller that wants the name has to set it
// itself.
void TNodeAttrib::Assign(const TNodeAttrib& source) {
  if (&source == this) return;
  NodeIndex = source.NodeIndex;
  Compressed = source.Compressed;
  Caption = source.Caption;
  Marker = source.Marker;
  IsJpeg = source.IsJpeg;
  Image = source.Image;
  Picture = source.Picture;
  OverwriteMarker = source.OverwriteMarker;
  OverwriteDownstream = source.OverwriteDownstream;
  BracketExtent = source.BracketExtent;
  AssignGraphics(source);
}

// Takes over only the look. Node index, caption text, marker, image and overwrite flags stay, so
// one entry's style can be given to another.
void TNodeAttrib::AssignGraphics(const TNodeAttrib& source) {
  ImagePosition = source.ImagePosition;
  LinePen = source.LinePen;
  BracketPen = source.BracketPen;
  Font = source.Font;
  CaptionFont = source.CaptionFont;
  Brush = source.Brush;
  ShowTaxonName = source.ShowTaxonName;
  ShowSpeciesName = source.ShowSpeciesName;
  ShowTaxonMarker = source.ShowTaxonMarker;
  ShowNodeMarker = source.ShowNodeMarker;
  ShowCaption = source.ShowCaption;
  ShowBracket = source.ShowBracket;
  ShowImage = source.ShowImage;
  BranchOption = source.BranchOption;
  BracketStyle = source.BracketStyle;
}

TFont TNodeAttrib::GetBoldNamesFont() const {
  TFont f = Font;
  f.Style |= fsBold;
  return f;
}

// A compressed group shows its caption under the taxon name switch, other entries under the
// caption switch. An empty caption is not shown in either case.
bool TNodeAttrib::ShowLabel() const {
  if (Caption.empty()) return false;
  return Compressed ? ShowTaxonName : ShowCaption;
}

bool TNodeAttrib::LoadImageFromFile(const std::string& fileName) {
  QFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QImage image = Decode(file.readAll());
  if (image.isNull()) return false;
  Image = image;
  // The old JPEG bytes no longer belong to the new image and would be saved in its place if IsJpeg
  // stayed set.
  if (IsJpeg) {
    Picture.clear();
    IsJpeg = false;
  }
  return true;
}

// Accepts JPEG data only. The file's bytes are kept as they are, so saving a session does not
// compress the picture again. On failure the entry is unchanged.
bool TNodeAttrib::LoadJpegFromFile(const std::string& fileName) {
  QFile file(QString::fromStdString(fileName));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const QImage image = Decode(bytes, "JPEG");
  if (image.isNull()) return false;
  Picture = bytes;
  Image = image;
  IsJpeg = true;
  return true;
}

void TNodeAttrib::ClearImage() {
  Image = QImage();
  if (IsJpeg) {
    Picture.clear();
    IsJpeg = false;
  }
}

std::string TNodeAttrib::GetDebugText() const {
  auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  return "NodeIndex: " + std::to_string(NodeIndex) + "\r\n" + "Compressed: " + b(Compressed) + "\r\n" +
         "OverwriteDownstream: " + b(OverwriteDownstream) + "\r\n" + "Name: " + Name + "\r\n" +
         "FBranchOption: " + BranchOptionToStr(BranchOption) + " \r\n" + "FBracketStyle: " + BranchStyleToStr(BracketStyle);
}

// Order and width of the fields must match ReadFromFile, as the record has no field markers.
void TNodeAttrib::WriteToFile(TBinaryWriter& f) const {
  // The negative sign sets the version apart from older records, which begin with the node index.
  f.WriteInt32(-kRecordVersion);
  f.WriteInt32(NodeIndex);
  f.WriteString(Name);
  f.WriteString(Caption);
  for (int i = 0; i < 4; ++i) f.WriteInt32(0);
  f.WriteByte(static_cast<std::uint8_t>(BranchOption));
  f.WriteBool(ShowCaption);
  f.WriteBool(ShowNodeMarker);
  f.WriteBool(ShowBracket);
  f.WriteByte(static_cast<std::uint8_t>(BracketStyle));
  f.WriteBool(Compressed);
  WriteSessionPen(f, LinePen);
  WriteSessionPen(f, BracketPen);
  WriteSessionFont(f, Font);
  WriteSessionFont(f, CaptionFont);
  f.WriteInt32(static_cast<std::int32_t>(LinePen.Color));
  f.WriteInt32(static_cast<std::int32_t>(Brush.Style));
  f.WriteByte(Marker.Shape);
  f.WriteInt32(static_cast<std::int32_t>(Marker.Color));
  if (HasImage()) {
    const QByteArray bytes = IsJpeg ? Picture : Encode(Image, "BMP");
    f.WriteInt32(static_cast<std::int32_t>(bytes.size()));
    f.WriteBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    f.WriteInt32(IsJpeg ? 1 : 0);
  } else {
    // A size of 0 stands for no image and no kind follows, as the reader asks for the kind only
    // after a positive size.
    f.WriteInt32(0);
  }
  f.WriteBool(ShowTaxonName);
  f.WriteBool(ShowTaxonMarker);
  f.WriteBool(OverwriteMarker);
  f.WriteBool(OverwriteDownstream);
}

// defaultVersion applies to records without a version tag; sessionVersion governs how pens, fonts
// and the brush style are read. Fields that a version lacks keep the defaults of a new entry. A
// version 8 record, for example, has the node marker and bracket fields but neither the compressed
// flag nor the overwrite flags.
bool TNodeAttrib::ReadFromFile(TBinaryReader& f, int defaultVersion, int sessionVersion) {
  TNodeAttrib r;  // filled whole, then taken over, so a failure leaves this entry as it was
  // Records before version 6 hold no name text, so the present name is kept for them.
  r.Name = Name;
  int version = defaultVersion;
  const std::int32_t v = f.ReadInt32("attribute record");
  // A first value of -11 means version 11 with the node index next; a value of 5 is itself the
  // node index.
  if (v <= -kRecordVersion) {
    version = -v;
    r.NodeIndex = f.ReadInt32("node index");
  } else {
    r.NodeIndex = v;
  }
  // The count is present in all versions and must be consumed even when no text follows.
  const std::int32_t nameCount = f.ReadInt32("group name");
  if (version >= 6) r.Name = ReadSessionText(f, nameCount, "group name");
  r.Caption = ReadSessionText(f, f.ReadInt32("caption"), "caption");
  for (int i = 0; i < 4; ++i) f.ReadInt32("reserved");
  const std::uint8_t option = f.ReadByte("branch option");
  // A byte beyond the last known option would not be a valid enum value, so it falls back to the
  // half branch. Bracket and brush styles are treated alike.
  r.BranchOption = option <= boBranchOnly ? static_cast<TBranchOption>(option) : boHalfBranch;
  r.ShowCaption = f.ReadBool("caption flag");
  if (version >= 7) r.ShowNodeMarker = f.ReadBool("node marker flag");
  if (version >= 5) r.ShowBracket = f.ReadBool("bracket flag");
  if (version >= 6) {
    const std::uint8_t style = f.ReadByte("bracket style");
    r.BracketStyle = style <= brsNone ? static_cast<TBracketStyle>(style) : brsSquare;
  }
  if (version >= 9) r.Compressed = f.ReadBool("compressed flag");
  r.LinePen = ReadSessionPen(f, sessionVersion);
  r.BracketPen = ReadSessionPen(f, sessionVersion);
  r.Font = ReadSessionFont(f, sessionVersion, r.Font);
  if (version >= 1) r.CaptionFont = ReadSessionFont(f, sessionVersion, r.CaptionFont);
  r.Brush.Color = static_cast<TColor>(f.ReadInt32("brush colour"));
  const std::int32_t brush = ReadSessionStyle(f, sessionVersion, "brush style");
  r.Brush.Style = brush >= 0 && brush <= bsDiagCross ? static_cast<TBrushStyle>(brush) : bsSolid;
  if (version >= 4) {
    r.Marker.Shape = f.ReadByte("marker shape");
    r.Marker.Color = static_cast<TColor>(f.ReadInt32("marker colour"));
    const std::int32_t size = f.ReadInt32("image size");
    if (size > 0) {
      // Checked before allocating, so a damaged size cannot ask for more memory than the file has
      // bytes left.
      if (static_cast<std::uint64_t>(size) > f.Remaining()) RaiseCorruptSession();
      QByteArray bytes(size, '\0');
      f.ReadBytes(bytes.data(), static_cast<std::size_t>(size), "image");
      // The image bytes are already consumed here, so an unknown kind drops the picture but leaves
      // the reader at the right place.
      const std::int32_t kind = f.ReadInt32("image kind");
      if (kind == 0) {
        r.Image = Decode(bytes, "BMP");
        r.IsJpeg = false;
      } else if (kind == 1) {
        r.Picture = bytes;
        r.Image = Decode(bytes, "JPEG");
        r.IsJpeg = true;
      }
    }
  }
  if (version >= 5) {
    r.ShowTaxonName = f.ReadBool("taxon name flag");
    r.ShowTaxonMarker = f.ReadBool("taxon marker flag");
  }
  if (version >= 10) r.OverwriteMarker = f.ReadBool("overwrite marker flag");
  if (version >= 11) r.OverwriteDownstream = f.ReadBool("overwrite downstream flag");
  // Assign leaves Name alone, so it is carried over separately.
  const std::string name = r.Name;
  Assign(r);
  Name = name;
  return true;
}

}  // namespace orva
