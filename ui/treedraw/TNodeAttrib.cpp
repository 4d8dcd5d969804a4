#include "ui/treedraw/TNodeAttrib.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {

namespace {

constexpr int kRecordVersion = 11;
constexpr std::int32_t kMaxText = 4095;
constexpr int kImageLimitMb = 256;

[[noreturn]] void Corrupt() { throw EOrvaError("corrupt session file"); }

std::string ReadText(TBinaryReader& f, std::int32_t n, const char* what) {
  if (n <= 0) return {};
  if (n > kMaxText || static_cast<std::uint64_t>(n) > f.Remaining()) Corrupt();
  std::string s(static_cast<std::size_t>(n), '\0');
  f.ReadBytes(s.data(), s.size(), what);
  return s;
}

std::int32_t ReadStyle(TBinaryReader& f, int sessionVersion, const char* what) {
  return sessionVersion < 703 ? f.ReadByte(what) : f.ReadInt32(what);
}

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

void WritePen(TBinaryWriter& f, const TPen& p) {
  f.WriteInt32(static_cast<std::int32_t>(p.Color));
  f.WriteInt32(p.Width);
  f.WriteInt32(static_cast<std::int32_t>(p.Style));
}

void WriteFont(TBinaryWriter& f, const TFont& font) {
  f.WriteString(font.Name);
  f.WriteInt32(static_cast<std::int32_t>(font.Color));
  f.WriteInt32(font.Size);
  f.WriteInt32(font.Style);
}

TPen ReadPen(TBinaryReader& f, int sessionVersion) {
  TPen p;
  p.Color = static_cast<TColor>(f.ReadInt32("pen colour"));
  p.Width = f.ReadInt32("pen width");
  const std::int32_t style = ReadStyle(f, sessionVersion, "pen style");
  p.Style = style >= 0 && style <= psClear ? static_cast<TPenStyle>(style) : psSolid;
  return p;
}

TFont ReadFont(TBinaryReader& f, int sessionVersion, TFont font) {
  const std::int32_t n = f.ReadInt32("font name");
  const std::string name = ReadText(f, n, "font name");
  if (!name.empty()) font.Name = name;
  font.Color = static_cast<TColor>(f.ReadInt32("font colour"));
  font.Size = f.ReadInt32("font size");
  font.Height = -(font.Size * 96 + 36) / 72;
  font.Style = static_cast<std::uint8_t>(ReadStyle(f, sessionVersion, "font style") & 0x0F);
  return font;
}

}  // namespace

TNodeAttrib::TNodeAttrib() {
  Font.Name = "Arial";
  Font.SetHeight(-15);
  Font.Color = clWindowText;
  Font.CharSet = 1;
  CaptionFont.Height = 15;
  CaptionFont.Size = 15 * 72 / 96;
}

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
  if (IsJpeg) {
    Picture.clear();
    IsJpeg = false;
  }
  return true;
}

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

void TNodeAttrib::WriteToFile(TBinaryWriter& f) const {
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
  WritePen(f, LinePen);
  WritePen(f, BracketPen);
  WriteFont(f, Font);
  WriteFont(f, CaptionFont);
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
    f.WriteInt32(0);
  }
  f.WriteBool(ShowTaxonName);
  f.WriteBool(ShowTaxonMarker);
  f.WriteBool(OverwriteMarker);
  f.WriteBool(OverwriteDownstream);
}

bool TNodeAttrib::ReadFromFile(TBinaryReader& f, int defaultVersion, int sessionVersion) {
  TNodeAttrib r;  // filled whole, then taken over, so a failure leaves this entry as it was
  r.Name = Name;
  int version = defaultVersion;
  const std::int32_t v = f.ReadInt32("attribute record");
  if (v <= -kRecordVersion) {
    version = -v;
    r.NodeIndex = f.ReadInt32("node index");
  } else {
    r.NodeIndex = v;
  }
  const std::int32_t nameCount = f.ReadInt32("group name");
  if (version >= 6) r.Name = ReadText(f, nameCount, "group name");
  r.Caption = ReadText(f, f.ReadInt32("caption"), "caption");
  for (int i = 0; i < 4; ++i) f.ReadInt32("reserved");
  const std::uint8_t option = f.ReadByte("branch option");
  r.BranchOption = option <= boBranchOnly ? static_cast<TBranchOption>(option) : boHalfBranch;
  r.ShowCaption = f.ReadBool("caption flag");
  if (version >= 7) r.ShowNodeMarker = f.ReadBool("node marker flag");
  if (version >= 5) r.ShowBracket = f.ReadBool("bracket flag");
  if (version >= 6) {
    const std::uint8_t style = f.ReadByte("bracket style");
    r.BracketStyle = style <= brsNone ? static_cast<TBracketStyle>(style) : brsSquare;
  }
  if (version >= 9) r.Compressed = f.ReadBool("compressed flag");
  r.LinePen = ReadPen(f, sessionVersion);
  r.BracketPen = ReadPen(f, sessionVersion);
  r.Font = ReadFont(f, sessionVersion, r.Font);
  if (version >= 1) r.CaptionFont = ReadFont(f, sessionVersion, r.CaptionFont);
  r.Brush.Color = static_cast<TColor>(f.ReadInt32("brush colour"));
  const std::int32_t brush = ReadStyle(f, sessionVersion, "brush style");
  r.Brush.Style = brush >= 0 && brush <= bsDiagCross ? static_cast<TBrushStyle>(brush) : bsSolid;
  if (version >= 4) {
    r.Marker.Shape = f.ReadByte("marker shape");
    r.Marker.Color = static_cast<TColor>(f.ReadInt32("marker colour"));
    const std::int32_t size = f.ReadInt32("image size");
    if (size > 0) {
      if (static_cast<std::uint64_t>(size) > f.Remaining()) Corrupt();
      QByteArray bytes(size, '\0');
      f.ReadBytes(bytes.data(), static_cast<std::size_t>(size), "image");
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
  const std::string name = r.Name;
  Assign(r);
  Name = name;
  return true;
}

}  // namespace orva
