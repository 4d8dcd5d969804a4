#pragma once
// The drawing attributes of one subtree (by the index of its top node) or of one taxon group (by
// its name), and their record in tree session files.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <QByteArray>
#include <QImage>

#include "tree/TNode.h"
#include "ui/treedraw/MTreeDrawStyles.h"

namespace orva {

class TBinaryReader;
class TBinaryWriter;

class TNodeAttrib {
 public:
  TNodeAttrib();

  std::int32_t NodeIndex = 0;
  bool Compressed = false;
  std::string Caption;
  TNodeMarker Marker;
  bool OverwriteMarker = false;
  bool OverwriteDownstream = false;
  TGraphicAlign ImagePosition = gaRight;
  std::string Name;  // group name
  TPen LinePen;
  TPen BracketPen;
  TFont Font;
  TFont CaptionFont;
  TBrush Brush;
  // The nine option bytes, copied as one block.
  bool ShowTaxonName = true;
  bool ShowSpeciesName = false;
  bool ShowTaxonMarker = true;
  bool ShowNodeMarker = true;
  bool ShowCaption = true;
  bool ShowBracket = true;
  bool ShowImage = true;
  TBranchOption BranchOption = boHalfBranch;
  TBracketStyle BracketStyle = brsSquare;
  QImage Image;
  QByteArray Picture;  // the JPEG file bytes the image came from
  bool IsJpeg = false;
  // Horizontal room of the caption bracket in drawing units, measured when attributes are applied.
  std::int32_t BracketExtent = 0;

  // Everything but Name.
  void Assign(const TNodeAttrib& source);
  // Image position, pens, fonts, brush and the nine option bytes.
  void AssignGraphics(const TNodeAttrib& source);

  void SetFont(const TFont& font) { Font = font; }
  void SetLineColor(TColor color) {
    LinePen.Color = color;
    Brush.Color = color;
  }
  TColor GetLineColor() const { return LinePen.Color; }
  void SetLineWidth(int width) { LinePen.Width = width; }
  int GetLineWidth() const { return LinePen.Width; }
  void SetLineStyle(TPenStyle style) { LinePen.Style = style; }
  TPenStyle GetLineStyle() const { return LinePen.Style; }
  void SetBracketColor(TColor color) { BracketPen.Color = color; }
  TColor GetBracketColor() const { return BracketPen.Color; }
  void SetBracketLineWidth(int width) { BracketPen.Width = width; }
  int GetBracketLineWidth() const { return BracketPen.Width; }
  void SetFillStyle(TBrushStyle style) { Brush.Style = style; }
  TBrushStyle GetFillStyle() const { return Brush.Style; }
  void SetShowBracket(bool value) {
    if (value != ShowBracket) ShowBracket = value;
  }
  TFont GetBoldNamesFont() const;
  bool HasImage() const { return !Image.isNull(); }
  bool ShowLabel() const;
  // False when the file does not decode (the image is left as it was).
  bool LoadImageFromFile(const std::string& fileName);
  bool LoadJpegFromFile(const std::string& fileName);
  void ClearImage();
  std::string GetDebugText() const;

  void WriteToFile(TBinaryWriter& f) const;
  // Raises "corrupt session file" (or the reader's error) on a damaged record; nothing of a
  // record that fails is kept.
  bool ReadFromFile(TBinaryReader& f, int defaultVersion, int sessionVersion);
};

}  // namespace orva
