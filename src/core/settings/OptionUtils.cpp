/*
 * Loads, saves, compares and copies options by walking the table that the virtual Properties()
 * returns, so a subclass supplies the table and gets the rest. Load passes stored values through
 * the setters and then takes a snapshot; Save writes the stored options whose value differs from
 * that snapshot, hands the store to its background writer and takes a new one. The snapshot is
 * therefore the baseline for deciding what to write, and it has to exist before a save can write
 * any option. Access by name uses the same table and checks the kind first.
 */
#include "core/settings/OptionUtils.h"

namespace torvex {

TCustomOptions::TCustomOptions(std::string keyPath, std::string section,
                               std::shared_ptr<TRegistryStore> store)
    : Key(std::move(keyPath)), SectionName(std::move(section)),
      StorePtr(std::move(store)) {}

TRegistryStore& TCustomOptions::Store() const { return *StoreShared(); }

std::shared_ptr<TRegistryStore> TCustomOptions::StoreShared() const {
    // Binding happens inside const methods, which is why the pointer is mutable; once set it is
    // kept, so later calls return the same store.
    if (!StorePtr)
        StorePtr = SettingsStore();
    return StorePtr;
}

TCustomOptions::~TCustomOptions() = default;

const std::vector<TPropInfo>& TCustomOptions::Properties() const {
    static const std::vector<TPropInfo> none;
    return none;
}

const TPropInfo* TCustomOptions::FindProperty(std::string_view name) const {
    for (const TPropInfo& p : Properties())
        if (p.Name == name)
            return &p;
    return nullptr;
}

void TCustomOptions::TakeSnapshot() {
    SnapshotList.clear();
    for (const TPropInfo& p : Properties()) {
        if (p.Name.empty())
            continue;
        switch (p.Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration:
            SnapshotList.push_back(std::make_unique<TIntProp>(p.Name, p.GetOrd(*this)));
            break;
        case TPropKind::Float:
            SnapshotList.push_back(std::make_unique<TFloatProp>(p.Name, p.GetFloat(*this)));
            break;
        case TPropKind::String:
            SnapshotList.push_back(std::make_unique<TStrProp>(p.Name, p.GetStr(*this)));
            break;
        }
    }
}

void TCustomOptions::LoadPublished() {
    const std::string key = SectionKey();
    TRegistryStore& store = Store();
    for (const TPropInfo& p : Properties()) {
        // An option with Stored off is neither loaded nor written, though Assign and the by-name
        // accessors still reach it.
        if (p.Name.empty() || !p.Stored)
            continue;
        switch (p.Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration:
            // The current value serves as the default, so an option absent from the store is set
            // to what it already has.
            p.SetOrd(*this, store.ReadInteger(key, p.Name, p.GetOrd(*this)));
            break;
        case TPropKind::Float:
            p.SetFloat(*this, store.ReadFloat(key, p.Name, p.GetFloat(*this)));
            break;
        case TPropKind::String:
            p.SetStr(*this, store.ReadString(key, p.Name, p.GetStr(*this)));
            break;
        }
    }
}

void TCustomOptions::WritePublished() {
    const std::string key = SectionKey();
    TRegistryStore& store = Store();
    for (const TPropInfo& p : Properties()) {
        if (p.Name.empty())
            continue;
        const TBaseProp* snap = nullptr;
        for (const auto& s : SnapshotList)
            if (s->Name == p.Name) {
                snap = s.get();
                break;
            }
        // An option without a snapshot entry is skipped: a Save with no earlier Load or
        // TakeSnapshot writes none, and only its closing snapshot lets the next one compare.
        if (!snap || !p.Stored)
            continue;
        switch (p.Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration: {
            // The snapshot is searched by name alone, so the cast confirms that the entry has the
            // matching type before its Value is read.
            const auto* s = dynamic_cast<const TIntProp*>(snap);
            const std::int32_t v = p.GetOrd(*this);
            if (s && s->Value != v)
                store.WriteInteger(key, p.Name, v);
            break;
        }
        case TPropKind::Float: {
            const auto* s = dynamic_cast<const TFloatProp*>(snap);
            const double v = p.GetFloat(*this);
            // Values that do not compare (NaN) count as unchanged.
            if (s && (v < s->Value || v > s->Value))
                store.WriteFloat(key, p.Name, v);
            break;
        }
        case TPropKind::String: {
            const auto* s = dynamic_cast<const TStrProp*>(snap);
            const std::string v = p.GetStr(*this);
            if (s && s->Value != v)
                store.WriteString(key, p.Name, v);
            break;
        }
        }
    }
}

void TCustomOptions::Load() {
    if (Properties().empty())
        return;
    LoadPublished();
    // Comes after the load so that values just read count as unchanged. If the store holds 500 and
    // a setter clamps it to 100, the snapshot has 100 and the next Save writes nothing for it
    // unless it changes again.
    TakeSnapshot();
}

void TCustomOptions::Save() {
    WritePublished();
    Store().CommitAsync();
    // Must follow WritePublished, which compares with the old snapshot; taken earlier, it would
    // hide the changes.
    TakeSnapshot();
}

void TCustomOptions::Assign(const TCustomOptions& source) {
    if (&source == this)
        return;
    for (const TPropInfo& from : source.Properties()) {
        // The two objects may have different tables, so our own entry is looked up and its setter
        // is fed from the source's getter.
        const TPropInfo* to = FindProperty(from.Name);
        if (!to || to->Kind != from.Kind)
            continue;
        switch (from.Kind) {
        case TPropKind::Integer:
        case TPropKind::Enumeration:
            to->SetOrd(*this, from.GetOrd(source));
            break;
        case TPropKind::Float:
            to->SetFloat(*this, from.GetFloat(source));
            break;
        case TPropKind::String:
            to->SetStr(*this, from.GetStr(source));
            break;
        }
    }
}

bool TCustomOptions::SetOrdProp(std::string_view name, std::int32_t value) {
    const TPropInfo* p = FindProperty(name);
    if (!p || (p->Kind != TPropKind::Integer && p->Kind != TPropKind::Enumeration))
        return false;
    p->SetOrd(*this, value);
    return true;
}

std::int32_t TCustomOptions::GetOrdProp(std::string_view name, std::int32_t def) const {
    const TPropInfo* p = FindProperty(name);
    if (!p || (p->Kind != TPropKind::Integer && p->Kind != TPropKind::Enumeration))
        return def;
    return p->GetOrd(*this);
}

bool TCustomOptions::SetFloatProp(std::string_view name, double value) {
    const TPropInfo* p = FindProperty(name);
    if (!p || p->Kind != TPropKind::Float)
        return false;
    p->SetFloat(*this, value);
    return true;
}

double TCustomOptions::GetFloatProp(std::string_view name, double def) const {
    const TPropInfo* p = FindProperty(name);
    return p && p->Kind == TPropKind::Float ? p->GetFloat(*this) : def;
}

bool TCustomOptions::SetStrProp(std::string_view name, const std::string& value) {
    const TPropInfo* p = FindProperty(name);
    if (!p || p->Kind != TPropKind::String)
        return false;
    p->SetStr(*this, value);
    return true;
}

std::string TCustomOptions::GetStrProp(std::string_view name, const std::string& def) const {
    const TPropInfo* p = FindProperty(name);
    return p && p->Kind == TPropKind::String ? p->GetStr(*this) : def;
}

}  // namespace torvex
