/*
 * Checks the session-file record of a TNodeAttrib and the rules for copying one. Sample builds a
 * filled entry, Record turns it into bytes and ReadRecord parses bytes into another entry, so the
 * tests can compare entries, compare bytes, or alter the bytes in between. Records in an older
 * layout are written field by field and must load with defaults for what they lack. Damaged ones
 * must throw and leave the target entry as it was.
 */
#include "ui/treedraw/TNodeAttrib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include <QBuffer>
#include <QImage>

#include "core/EOrvaError.h"
#include "core/MBinaryStream.h"

namespace orva {
namespace {

// The two pens differ in colour, width and style and the two fonts in name and style, so a record
// that mixed up either pair would not compare equal.
TNodeAttrib Sample(bool jpeg) {
  TNodeAttrib a;
  a.NodeIndex = 12;
  a.Compressed = true;
  a.Caption = "Rodents";
  a.Name = "Mammals";
  a.Marker = {4, 0x00FF00};
  a.OverwriteMarker = true;
  a.OverwriteDownstream = true;
  a.LinePen = {0x0000FF, 3, psDash};
  a.BracketPen = {0x123456, 2, psDot};
  a.Font.Name = "Courier New";
  a.Font.SetHeight(-12);
  a.Font.Style = fsBold | fsItalic;
  a.CaptionFont.Name = "Times New Roman";
  a.CaptionFont.Style = fsUnderline;
  a.Brush = {0x0000FF, bsCross};
  a.ShowSpeciesName = true;
  a.ShowBracket = false;
  a.BranchOption = boBranchOnly;
  a.BracketStyle = brsLine;
  a.ImagePosition = gaTop;
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  // A JPEG entry holds the encoded bytes in Picture and an Image decoded from those same bytes;
  // the other kind sets only Image.
  if (jpeg) {
    QBuffer buffer(&a.Picture);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    a.IsJpeg = true;
    a.Image.loadFromData(a.Picture, "JPEG");
  } else {
    a.Image = image;
  }
  return a;
}

std::string Record(const TNodeAttrib& a) {
  std::ostringstream out;
  TBinaryWriter w(out);
  a.WriteToFile(w);
  return out.str();
}

// The default versions suit what Record writes; OlderRecords passes 5 and 702 instead. An
// exception from the read goes through to the caller, which the damage tests rely on.
void ReadRecord(TNodeAttrib& a, const std::string& bytes, int defaultVersion = 10, int sessionVersion = 703) {
  std::istringstream in(bytes);
  TBinaryReader r(in);
  a.ReadFromFile(r, defaultVersion, sessionVersion);
}

TEST(TNodeAttrib, RecordRoundTrip) {
  for (bool jpeg : {false, true}) {
    const TNodeAttrib a = Sample(jpeg);
    TNodeAttrib b;
    ReadRecord(b, Record(a));
    EXPECT_EQ(b.NodeIndex, 12);
    EXPECT_TRUE(b.Compressed);
    EXPECT_EQ(b.Caption, "Rodents");
    EXPECT_EQ(b.Name, "Mammals");
    EXPECT_EQ(b.Marker, a.Marker);
    EXPECT_TRUE(b.OverwriteMarker);
    EXPECT_TRUE(b.OverwriteDownstream);
    EXPECT_EQ(b.LinePen.Color, a.LinePen.Color);
    EXPECT_EQ(b.LinePen.Width, 3);
    EXPECT_EQ(b.LinePen.Style, psDash);
    EXPECT_EQ(b.BracketPen.Style, psDot);
    EXPECT_EQ(b.Font.Name, "Courier New");
    EXPECT_EQ(b.Font.Style, fsBold | fsItalic);
    EXPECT_EQ(b.CaptionFont.Name, "Times New Roman");
    EXPECT_EQ(b.Brush.Style, bsCross);
    EXPECT_FALSE(b.ShowBracket);
    EXPECT_EQ(b.BranchOption, boBranchOnly);
    EXPECT_EQ(b.BracketStyle, brsLine);
    EXPECT_EQ(b.IsJpeg, jpeg);
    EXPECT_EQ(b.Image.size(), QSize(6, 4));
    if (jpeg) {
      EXPECT_EQ(b.Picture, a.Picture);  // the file's bytes are kept
    }
    // Writing the copy again also covers recorded fields that have no check above, such as
    // ImagePosition or the brush colour.
    EXPECT_EQ(Record(b), Record(a));
  }
}

TEST(TNodeAttrib, OlderRecords) {
  // a record starting with a node index: version from the caller, missing fields at defaults
  std::ostringstream out;
  // The fields are told apart by their order alone, so a write added, dropped or moved here shifts
  // everything after it.
  TBinaryWriter w(out);
  w.WriteInt32(7);     // node index
  w.WriteInt32(0);     // name count (version 5 keeps no name)
  w.WriteString("Cap");
  for (int i = 0; i < 4; ++i) w.WriteInt32(0);
  w.WriteByte(0);      // branch option
  w.WriteBool(false);  // caption
  w.WriteBool(true);   // bracket (version 5)
  for (int pen = 0; pen < 2; ++pen) {
    w.WriteInt32(0xFF);
    w.WriteInt32(2);
    w.WriteByte(psDot);  // one-byte styles before session 703
  }
  for (int font = 0; font < 2; ++font) {
    w.WriteString("Arial");
    w.WriteInt32(0);
    w.WriteInt32(9);
    // Style byte 1 must come back as fsBold.
    w.WriteByte(1);
  }
  w.WriteInt32(0xFF);
  w.WriteByte(bsClear);
  w.WriteByte(2);      // marker shape
  w.WriteInt32(0x10);  // marker colour
  w.WriteInt32(0);     // no image
  w.WriteBool(false);  // taxon names
  w.WriteBool(true);   // taxon markers
  TNodeAttrib a;
  // The record's name count is 0, so this name has to survive the read.
  a.Name = "kept";
  ReadRecord(a, out.str(), 5, 702);
  EXPECT_EQ(a.NodeIndex, 7);
  EXPECT_EQ(a.Caption, "Cap");
  EXPECT_EQ(a.Name, "kept");
  EXPECT_EQ(a.LinePen.Style, psDot);
  EXPECT_EQ(a.Brush.Style, bsClear);
  EXPECT_EQ(a.Marker.Shape, 2);
  EXPECT_FALSE(a.ShowTaxonName);
  EXPECT_EQ(a.BracketStyle, brsSquare);  // version 6 field at its default
  EXPECT_FALSE(a.OverwriteDownstream);
  EXPECT_EQ(a.Font.Style, fsBold);
}

TEST(TNodeAttrib, DamagedRecordsFailWhole) {
  // The JPEG sample makes the later cuts fall inside picture bytes too. The first 200 lengths are
  // tried one by one, longer ones in steps of 97.
  const std::string good = Record(Sample(true));
  // every truncation fails and leaves the entry as it was
  for (std::size_t cut = 0; cut < good.size(); cut += (cut < 200 ? 1 : 97)) {
    TNodeAttrib a;
    a.Caption = "before";
    EXPECT_THROW(ReadRecord(a, good.substr(0, cut)), EOrvaError) << cut;
    EXPECT_EQ(a.Caption, "before");
    EXPECT_EQ(a.NodeIndex, 0);
  }
  // a name of 4096 bytes, and an image size beyond the end
  std::string longName = good;
  const std::int32_t n = 4096;
  // The name count sits at byte 8 here; overwriting its four bytes leaves the length of the record
  // unchanged.
  std::memcpy(&longName[8], &n, 4);
  TNodeAttrib a;
  try {
    ReadRecord(a, longName);
    ADD_FAILURE() << "long name accepted";
  } catch (const EOrvaError& e) {
    EXPECT_STREQ(e.what(), "corrupt session file");
  }
  TNodeAttrib plain = Sample(false);
  // Without an image its size field is followed by just four bytes, so it can be found by counting
  // back from the end.
  plain.Image = QImage();
  std::string noImage = Record(plain);
  const std::size_t at = noImage.size() - 4 - 4;  // the image size before the four closing bytes
  // 1 << 30 is 1073741824, a positive size far larger than what remains of the record.
  const std::int32_t huge = 1 << 30;
  std::memcpy(&noImage[at], &huge, 4);
  EXPECT_THROW(ReadRecord(a, noImage), EOrvaError);
  // Both failed reads used this entry, and neither may have stored a node index.
  EXPECT_EQ(a.NodeIndex, 0);
}

TEST(TNodeAttrib, AssignAndLabels) {
  TNodeAttrib a = Sample(false);
  TNodeAttrib b;
  // Assign takes the caption but leaves the target's own name; AssignGraphics takes the pens and
  // leaves the caption empty as well.
  b.Name = "group";
  b.Assign(a);
  EXPECT_EQ(b.Name, "group");
  EXPECT_EQ(b.Caption, "Rodents");
  TNodeAttrib c;
  c.AssignGraphics(a);
  EXPECT_EQ(c.Caption, "");
  EXPECT_EQ(c.LinePen.Width, 3);
  EXPECT_TRUE(a.ShowLabel());  // compressed: its taxon-name flag
  a.Caption.clear();
  EXPECT_FALSE(a.ShowLabel());
  EXPECT_NE(TNodeAttrib().GetDebugText().find("FBranchOption: boHalfBranch \r\n"), std::string::npos);
}

}  // namespace
}  // namespace orva
