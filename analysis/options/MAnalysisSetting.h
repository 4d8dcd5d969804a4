#pragma once
// Typed analysis settings: one option row of an options grid (a whole number, a real number, a
// text, a choice from a list, or the text mirrored from a choice) with its limits, grid flags and
// command-line flags. Every setting writes itself as one JSON record (ToJson) and is rebuilt from
// the text of one (CreateSettingFromJson); the files around the records are MRememberedSettings
// (remembered values) and MOptionSetFile (external-tool option sets).
//
// Loading raises EOrvaError with the record's own messages ("missing FValue", ...). A number read
// into a 32-bit field is rounded half to even; one that does not fit fails the record naming its
// key.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/MStringUtils.h"

namespace orva {

enum TSettingType { stInteger, stFloat, stString, stPicklist, stPickListValue, stNone };

// "stInteger" ... "stNone".
std::string SettingTypeName(TSettingType kind);
// False when Name is no kind's name.
bool SettingTypeFromName(const std::string& name, TSettingType& kind);

inline constexpr const char* kNotApplicable = "Not Applicable";

class TAnalysisSetting {
 public:
  explicit TAnalysisSetting(int indentLevel);
  virtual ~TAnalysisSetting() = default;
  TAnalysisSetting(const TAnalysisSetting&) = delete;
  TAnalysisSetting& operator=(const TAnalysisSetting&) = delete;

  virtual std::string GetLongCmdFlag() const;
  virtual std::string GetShortCmdFlag() const;
  // The value as the grid shows it; "Not Applicable" when the setting does not apply.
  virtual std::string GetDisplayValue() const = 0;
  virtual std::unique_ptr<TAnalysisSetting> Clone() const = 0;
  // Sets the value from grid text; false (nothing changed) when the text is refused.
  virtual bool SetValueFromString(const std::string& text) = 0;
  // The value as text whether or not the setting applies.
  virtual std::string GetValueString() const = 0;
  // Copies the state of another setting of the same class (see each class for what is copied);
  // a setting of another class is ignored.
  virtual void Assign(const TAnalysisSetting& other) = 0;
  // The setting record, keys in their fixed order.
  virtual nlohmann::ordered_json ToJson() const;
  // Fills the setting from the text of one record; true, or EOrvaError.
  bool LoadFromJson(const std::string& text);
  // The same from a parsed record.
  bool LoadFromJsonValue(const nlohmann::json& record);

  void SetName(const std::string& name);
  void SetDisplayName(const std::string& name) { FDisplayName = name; }
  void SetDescription(const std::string& text) { FDescription = text; }
  void SetIsReadOnly(bool value) { FIsReadOnly = value; }
  void SetIsChecked(bool value) { FIsChecked = value; }
  void SetIsApplicable(bool value) { FIsApplicable = value; }
  void SetIsOptional(bool value) { FIsOptional = value; }
  void SetReadOnlyAndApplicable(bool readOnly, bool applicable) {
    FIsReadOnly = readOnly;
    FIsApplicable = applicable;
  }
  void SetShortCmdFlag(const std::string& flag) { FShortCmdFlag = flag; }
  void SetLongCmdFlag(const std::string& flag) { FLongCmdFlag = flag; }
  void SetIndentLevel(int level) { FIndentLevel = level; }

  TSettingType GetSettingType() const { return FSettingType; }
  bool GetIsReadOnly() const { return FIsReadOnly; }
  bool GetIsApplicable() const { return FIsApplicable; }
  bool GetIsChecked() const { return FIsChecked; }
  bool GetIsOptional() const { return FIsOptional; }
  const std::string& Name() const { return FName; }
  const std::string& DisplayName() const { return FDisplayName; }
  const std::string& Description() const { return FDescription; }
  int IndentLevel() const { return FIndentLevel; }

  // The display name indented by three blanks per level.
  std::string GetIndentedDisplayName() const;
  // Name=display value, the line the option packs read.
  std::string GetNameValuePair() const;
  // Format applied to the name and the display value; only "%s", "%-Ns", "%Ns" and "%%" are
  // understood (the formats of the options-file writers), anything else is copied as it stands.
  std::string FormatSetting(const std::string& format) const;
  // "%-Ws  = %s" of the indented display name and the display value (widths in characters).
  std::string GetPaddedLine(int width) const;

 protected:
  // Copies the fields every class shares (flags, indent level, name through SetName).
  void AssignCommon(const TAnalysisSetting& other);
  // Reads the class's own keys of a record (the shared keys are read first).
  virtual void LoadOwnFields(const nlohmann::json& record) = 0;

  bool FIsApplicable = true;
  bool FIsReadOnly = false;
  bool FIsChecked = false;
  bool FIsOptional = false;
  TSettingType FSettingType = stNone;
  std::string FName;
  int FIndentLevel = 0;
  std::string FShortCmdFlag;
  mutable std::string FLongCmdFlag;  // a pick list takes it from its chosen entry when read
  std::string FDescription;
  std::string FDisplayName;
};

class TIntegerAnalysisSetting : public TAnalysisSetting {
 public:
  explicit TIntegerAnalysisSetting(int indentLevel);
  std::string GetDisplayValue() const override;
  std::unique_ptr<TAnalysisSetting> Clone() const override;
  bool SetValueFromString(const std::string& text) override;
  std::string GetValueString() const override;
  void Assign(const TAnalysisSetting& other) override;
  nlohmann::ordered_json ToJson() const override;

  void SetValue(std::int32_t value) { FValue = value; }
  void SetMin(std::int32_t value) { FMin = value; }
  void SetMax(std::int32_t value) { FMax = value; }
  void SetIncrement(std::int32_t value) { FIncrement = value; }
  std::int32_t Value() const { return FValue; }
  std::int32_t Min() const { return FMin; }
  std::int32_t Max() const { return FMax; }
  std::int32_t Increment() const { return FIncrement; }
  void CopyNameAndValue(const TAnalysisSetting& other);

 protected:
  void LoadOwnFields(const nlohmann::json& record) override;

 private:
  std::int32_t FValue = 0;
  std::int32_t FIncrement = 1;
  std::int32_t FMax = 100;
  std::int32_t FMin = 0;
};

class TFloatAnalysisSetting : public TAnalysisSetting {
 public:
  explicit TFloatAnalysisSetting(int indentLevel);
  std::string GetDisplayValue() const override;
  std::unique_ptr<TAnalysisSetting> Clone() const override;
  bool SetValueFromString(const std::string& text) override;
  std::string GetValueString() const override;
  void Assign(const TAnalysisSetting& other) override;
  nlohmann::ordered_json ToJson() const override;

  void SetValue(double value) { FValue = value; }
  void SetMin(double value) { FMin = value; }
  void SetMax(double value) { FMax = value; }
  void SetIncrement(double value) { FIncrement = value; }
  // Digits after the point, 0 to kMaxPrecision.
  void SetPrecision(std::int32_t value);
  double Value() const { return FValue; }
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  double Increment() const { return FIncrement; }
  std::int32_t Precision() const { return FPrecision; }
  void CopyNameAndValue(const TAnalysisSetting& other);

  // More digits than a double holds say nothing; a record asking for more is refused.
  static constexpr std::int32_t kMaxPrecision = 20;

 protected:
  void LoadOwnFields(const nlohmann::json& record) override;

 private:
  double FIncrement = 1.0;
  double FMax = 100.0;
  double FMin = 0.0;
  std::int32_t FPrecision = 2;
  double FValue = 0.0;
};

class TStringAnalysisSetting : public TAnalysisSetting {
 public:
  explicit TStringAnalysisSetting(int indentLevel);
  std::string GetDisplayValue() const override;
  std::unique_ptr<TAnalysisSetting> Clone() const override;
  bool SetValueFromString(const std::string& text) override;
  std::string GetValueString() const override;
  void Assign(const TAnalysisSetting& other) override;
  nlohmann::ordered_json ToJson() const override;

  void SetStringValue(const std::string& text) { FStringValue = text; }
  const std::string& StringValue() const { return FStringValue; }
  void SetNameAndValue(const std::string& name, const std::string& value);
  void CopyNameAndValue(const TAnalysisSetting& other);

 protected:
  void LoadOwnFields(const nlohmann::json& record) override;

 private:
  std::string FStringValue;
};

// The row that shows the value chosen in a pick list; remembered under the pick list's name.
class TPickListValueSetting : public TStringAnalysisSetting {
 public:
  explicit TPickListValueSetting(int indentLevel);
  std::unique_ptr<TAnalysisSetting> Clone() const override;
};

class TPickListAnalysisSetting : public TAnalysisSetting {
 public:
  TPickListAnalysisSetting(int indentLevel, const std::string& pickListName);
  std::string GetLongCmdFlag() const override;
  std::string GetDisplayValue() const override;
  std::unique_ptr<TAnalysisSetting> Clone() const override;
  bool SetValueFromString(const std::string& text) override;
  std::string GetValueString() const override;
  void Assign(const TAnalysisSetting& other) override;
  nlohmann::ordered_json ToJson() const override;

  // Items as one text ("A","B" or A,B); quotes are dropped. A value not among them becomes the
  // list's default item; one item makes the row read-only.
  void SetPickListString(const std::string& text);
  void SetValue(const std::string& text);
  // Chooses the item at Index; false (nothing changed) when Index is not an item's.
  bool SetItemIndex(int index);
  void SetLongCmdFlagPickList(const std::string& text);
  void SetShortCmdFlagPickList(const std::string& text) { FShortCmdFlagPickList = text; }
  void SetPickListName(const std::string& name) { FPickListName = name; }
  // The row that mirrors the chosen value (not owned; may be null).
  void SetValueSetting(TStringAnalysisSetting* setting) { FValueSetting = setting; }
  void SetNameAndPickList(const std::string& name, const std::string& itemsText);

  TStringList GetPickListItems() const;
  // The value part of the chosen flag entry ("-cluster1=upgma" gives upgma) when the row applies.
  std::string GetLongCmdFlagValue() const;
  std::string GetDefaultPickValue() const;

  int ItemIndex() const { return FItemIndex; }
  const std::string& Value() const { return FValue; }
  const std::string& PickListName() const { return FPickListName; }
  const std::string& PickListString() const { return FPickListString; }
  const std::string& ShortCmdFlagPickList() const { return FShortCmdFlagPickList; }
  const std::string& LongCmdFlagPickList() const { return FLongCmdFlagPickList; }
  const TStringList& PickList() const { return FPickList; }
  TStringAnalysisSetting* ValueSetting() const { return FValueSetting; }

 protected:
  void LoadOwnFields(const nlohmann::json& record) override;

 private:
  void RebuildItems();
  bool ValidIndex(int index, const TStringList& list) const {
    return index >= 0 && static_cast<size_t>(index) < list.size();
  }

  std::int32_t FItemIndex = 0;
  std::string FPickListName;
  std::string FPickListString;
  std::string FShortCmdFlagPickList;
  std::string FLongCmdFlagPickList;
  TStringList FPickList;
  TStringList FLongCmdFlags;
  std::string FValue;
  TStringAnalysisSetting* FValueSetting = nullptr;
};

// Settings text (remembered settings, option-set files, their records) parsed with its nesting
// limited to kMaxSettingsJsonDepth, far deeper than any real file: deeper text gives a discarded
// value, as text that is not JSON does, and sets TooDeep, so no reader walks an unbounded tree.
constexpr int kMaxSettingsJsonDepth = 64;
nlohmann::json ParseSettingsJson(const std::string& text, bool* TooDeep = nullptr);
nlohmann::ordered_json ParseOrderedSettingsJson(const std::string& text, bool* TooDeep = nullptr);

// The setting a record describes; the caller owns it. Raises EOrvaError ("Failed to parse JSON
// file", "failed to parse JSON settings", "Unknown setting type: ...", or the record's own).
std::unique_ptr<TAnalysisSetting> CreateSettingFromJson(const std::string& text);
std::unique_ptr<TAnalysisSetting> CreateSettingFromJsonValue(const nlohmann::json& record);

// Length of the longest name in the list (0 for none).
int LongestSettingName(const std::vector<std::unique_ptr<TAnalysisSetting>>& settings);

// A format of "%s", "%-Ns", "%Ns" and "%%" applied to two texts (widths in characters); the
// format of options-file lines.
std::string FormatTextPair(const std::string& format, const std::string& first, const std::string& second);

// The comma-separated items of a pick-list text, trimmed (the shared splitter's rule).
TStringList SplitPickItems(const std::string& text);

}  // namespace orva
