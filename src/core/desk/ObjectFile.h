#pragma once

// The framework's textual object format (the text form of a streamed
// component), as files like "MyMarkets.dat" hold it:
//
//   object Data: TObjectFile
//     Data = <
//       item
//         ItemName = 'Win'#39's'
//         ItemId = 11000001
//       end>
//   end
//
// Strings are quoted with ' (doubled inside); characters outside printable
// ASCII are written as #n with their UTF-16 code unit, so the file itself is
// plain ASCII. Long strings are cut into pieces joined with "+".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

struct TObjProperty;

// One item of a collection value: its properties in file order.
struct TObjItem final {
    std::vector<TObjProperty> Props;
    const TObjProperty* Find(std::string_view name) const;  // case-insensitive
};

struct TObjValue final {
    enum TKind { vkString, vkInteger, vkFloat, vkIdent, vkSet, vkCollection, vkList, vkBinary };
    TKind Kind = vkIdent;
    std::string Text;  // vkString (UTF-8), vkIdent, vkBinary (hex digits)
    std::int64_t Int = 0;
    double Float = 0;
    std::vector<std::string> Set;
    std::vector<TObjItem> Items;   // vkCollection
    std::vector<TObjValue> List;  // vkList

    static TObjValue String(std::string utf8);
    static TObjValue Integer(std::int64_t v);
    static TObjValue FloatValue(double v);
    static TObjValue Ident(std::string name);
    static TObjValue Collection(std::vector<TObjItem> items);

    bool IsNumber() const { return Kind == vkInteger || Kind == vkFloat; }
    double AsFloat() const { return Kind == vkInteger ? static_cast<double>(Int) : Float; }
};

struct TObjProperty final {
    std::string Name;
    TObjValue Value;
};

struct TObjNode final {
    std::string Name;
    std::string ClassName;
    std::vector<TObjProperty> Props;
    std::vector<TObjNode> Children;
    const TObjProperty* Find(std::string_view name) const;  // case-insensitive
};

std::string WriteObjectText(const TObjNode& root);

// Reads as far as the text allows. On an error the result keeps every
// property and every collection item read completely before it; an item cut
// off in the middle is dropped rather than kept half-filled.
struct TObjReadResult final {
    TObjNode Root;
    bool Complete = false;
    std::string Error;  // "line N: ..." when not complete
};
TObjReadResult ReadObjectText(std::string_view text);

}  // namespace torvex
