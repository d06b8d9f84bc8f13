#pragma once

#include "core/settings/RegistryStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

class TCustomOptions;

// How a published option is read, written and compared. Integer holds
// integers and colours; Enumeration holds Booleans and enumerations (both are
// stored as their ordinal); Assign copies only between equal kinds.
enum class TPropKind { Integer, Enumeration, Float, String };

// One published option: its name and typed access to its field. The table of
// these is what the generic load, save, snapshot and assignment walk.
struct TPropInfo final {
    std::string Name;
    TPropKind Kind = TPropKind::Integer;
    bool Stored = true;
    std::function<std::int32_t(const TCustomOptions&)> GetOrd;
    std::function<void(TCustomOptions&, std::int32_t)> SetOrd;  // setters may clamp
    std::function<double(const TCustomOptions&)> GetFloat;
    std::function<void(TCustomOptions&, double)> SetFloat;
    std::function<std::string(const TCustomOptions&)> GetStr;
    std::function<void(TCustomOptions&, const std::string&)> SetStr;
};

// A published option's value as of the last load or save.
class TBaseProp {
public:
    explicit TBaseProp(std::string name) : Name(std::move(name)) {}
    virtual ~TBaseProp() = default;
    std::string Name;
};

class TIntProp final : public TBaseProp {
public:
    TIntProp(std::string name, std::int32_t value) : TBaseProp(std::move(name)), Value(value) {}
    std::int32_t Value;
};

class TFloatProp final : public TBaseProp {
public:
    TFloatProp(std::string name, double value) : TBaseProp(std::move(name)), Value(value) {}
    double Value;
};

class TStrProp final : public TBaseProp {
public:
    TStrProp(std::string name, std::string value) : TBaseProp(std::move(name)), Value(std::move(value)) {}
    std::string Value;
};

// Options persisted generically: each published option is read from, and
// written to, the value of its own name in one section of the store, and Save
// writes only those that changed since the last Load or Save.
class TCustomOptions {
public:
    TCustomOptions(std::string keyPath, std::string section,
                   std::shared_ptr<TRegistryStore> store = nullptr);  // null: SettingsStore()
    virtual ~TCustomOptions();
    TCustomOptions(const TCustomOptions&) = delete;
    TCustomOptions& operator=(const TCustomOptions&) = delete;

    // Copies every published option of `source` whose name and kind match one
    // of ours; the others are left alone.
    virtual void Assign(const TCustomOptions& source);
    virtual void Load();
    virtual void Save();  // the store's background writer puts it on disk

    void TakeSnapshot();
    const std::vector<std::unique_ptr<TBaseProp>>& Snapshot() const { return SnapshotList; }

    // The published options in published order; none in the base class.
    virtual const std::vector<TPropInfo>& Properties() const;
    const TPropInfo* FindProperty(std::string_view name) const;  // exact, case-sensitive

    // Setting and reading a published option by its name; false (or the
    // default) when there is no such option of a fitting kind.
    bool SetOrdProp(std::string_view name, std::int32_t value);
    std::int32_t GetOrdProp(std::string_view name, std::int32_t def = 0) const;
    bool SetFloatProp(std::string_view name, double value);
    double GetFloatProp(std::string_view name, double def = 0.0) const;
    bool SetStrProp(std::string_view name, const std::string& value);
    std::string GetStrProp(std::string_view name, const std::string& def = {}) const;

    const std::string& KeyPath() const { return Key; }
    const std::string& Section() const { return SectionName; }
    std::string SectionKey() const { return Key + "\\" + SectionName; }
    // The store, bound on first use so that a default-valued object touches no disk.
    TRegistryStore& Store() const;
    std::shared_ptr<TRegistryStore> StoreShared() const;

protected:
    // The two halves of Load and Save, for subclasses that add values of their own.
    void LoadPublished();
    void WritePublished();

private:
    std::string Key;
    std::string SectionName;
    mutable std::shared_ptr<TRegistryStore> StorePtr;
    std::vector<std::unique_ptr<TBaseProp>> SnapshotList;
};

}  // namespace torvex
