/*
 * Reads a text file into an editor control and writes it back with the encoding, line ends and
 * byte-order mark it came with. A load hands the control UTF-8 with each CR LF made LF, and three
 * flags carry the difference to later saves. On a page never loaded they are false, so it is saved
 * as UTF-8, without a mark or added carriage returns. Loading and saving leave FilePath and
 * FileName alone; SetFile sets them.
 */
#include "ui/explorers/MInnerForm.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/MAtomicFile.h"
#include "core/EOrvaError.h"
#include "core/MHugePages.h"
#include "core/MStringUtils.h"
#include "core/MTextFile.h"
#include "ui/core/MQtStrings.h"
#include "ui/explorers/TCodeEditor.h"

namespace orva {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Eight bytes with no high bit set are all ASCII and are skipped at once; memcpy allows the
    // read at any alignment.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    std::uint32_t cp;
    // Lead bytes C0 and C1 could only begin overlong forms, and those above F4 only values past
    // U+10FFFF, so they are refused here.
    if (b >= 0xC2 && b <= 0xDF) extra = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) extra = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) extra = 3, cp = b & 0x07;
    else return false;
    // The last continuation byte is at i + extra and must lie inside the text, so a sequence cut
    // off at the end fails.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: E9 becomes C3 A9.
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      text += ch;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

// UTF-8 Text in Latin-1, or false when it holds a character that Latin-1 cannot say.
bool Utf8ToLatin1(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += text[i];
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return false;
    }
  }
  return true;
}

// CR LF made LF in place; true when there was one.
bool DropCarriageReturns(std::string& text) {
  if (text.find("\r\n") == std::string::npos) return false;
  size_t out = 0;
  // A CR without an LF after it stays in the text.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[out++] = text[i];
  text.resize(out);
  return true;
}

}  // namespace

TInnerForm::TInnerForm(QWidget* parent) : QWidget(parent) {
  SynMemo1 = new TCodeEditor(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(SynMemo1);
}

void TInnerForm::SetFile(const std::string& path) {
  FilePath = Trim(path);
  FileName = Trim(std::filesystem::path(FilePath).filename().string());
}

void TInnerForm::LoadFromFile(const std::string& path) {
  CheckRegularFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EOrvaError("Unable to open " + path);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  std::string bytes;
  if (!ec) {
    bytes.reserve(static_cast<size_t>(size));
    // The advice comes between reserve and resize because resize is the first to write to the
    // memory.
    AdviseHugePages(bytes.data(), static_cast<size_t>(size));
    bytes.resize(static_cast<size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Cuts off the unread tail when the file turned out shorter than its stated size.
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  // A file that grew while read, or whose size is not known, is read to its end.
  if (in.good() || ec) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) throw EOrvaError("Unable to read " + path);
  const bool bom = bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0;
  // The mark is taken off before the encoding test, so the text never contains it.
  if (bom) bytes.erase(0, kUtf8Bom.size());
  // Plain ASCII counts as UTF-8, so accented letters typed into such a file are saved as UTF-8.
  const bool latin1 = !IsUtf8(bytes);
  if (latin1) bytes = Latin1ToUtf8(bytes);
  const bool crlf = DropCarriageReturns(bytes);
  SynMemo1->SetText(std::move(bytes));
  // The flags change only after the new text is in place, so a failed load leaves them matching
  // the old text.
  FByteOrderMark = bom;
  FLatin1 = latin1;
  FCrLf = crlf;
  SetModified(false);
}

QString TInnerForm::Text() const { return ToQString(SynMemo1->Buffer().Text()); }

void TInnerForm::SaveToFile(const std::string& path) {
  const std::string& text = SynMemo1->Buffer().Text();
  // A Latin-1 file gets UTF-8 once it holds what Latin-1 cannot say.
  std::string latin1;
  // FLatin1 stays set after falling back to UTF-8, so each save tries Latin-1 again.
  const std::string_view body = FLatin1 && Utf8ToLatin1(text, latin1) ? std::string_view(latin1) : std::string_view(text);
  TAtomicFile file(path);
  if (FByteOrderMark) file.Write(kUtf8Bom);
  if (!FCrLf) {
    file.Write(body);
  } else {
    std::string slice;
    for (size_t at = 0; at < body.size();) {
      // Works through the text in pieces of 1 MiB, so the added carriage returns need no second
      // copy of the whole text.
      const size_t end = std::min(body.size(), at + (1 << 20));
      slice.clear();
      for (size_t i = at; i < end; ++i) {
        if (body[i] == '\n') slice += '\r';
        slice += body[i];
      }
      file.Write(slice);
      at = end;
    }
  }
  file.Commit();
  SetModified(false);
}

bool TInnerForm::Modified() const { return SynMemo1->Modified(); }

void TInnerForm::SetModified(bool modified) { SynMemo1->SetModified(modified); }

}  // namespace orva
