#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvex::practice {

class EJson : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A strict, small JSON value for the control interface. Numbers keep their
// text so that prices and stakes stay exact.
struct TJson {
    enum class EKind { Null, Bool, Number, String, Array, Object };
    EKind Kind = EKind::Null;
    bool Bool = false;
    std::string Text;  // number text or string value
    std::vector<TJson> Items;
    std::vector<std::pair<std::string, TJson>> Members;

    static TJson Parse(std::string_view text);  // throws EJson

    const TJson* Find(std::string_view key) const;
    // Typed readers of an object member; throw EJson naming the key when it
    // is missing (the plain forms) or of the wrong kind.
    const TJson& At(std::string_view key) const;
    int64_t Long(std::string_view key) const;
    int64_t Long(std::string_view key, int64_t dflt) const;
    std::string String(std::string_view key) const;
    std::string String(std::string_view key, std::string dflt) const;
    bool Boolean(std::string_view key, bool dflt) const;
    // A decimal given as a JSON number or a string, scaled to 10^-scale.
    int64_t Decimal(std::string_view key, int scale) const;
    int64_t AsDecimal(int scale) const;
    int64_t AsLong() const;
};

}  // namespace torvex::practice
