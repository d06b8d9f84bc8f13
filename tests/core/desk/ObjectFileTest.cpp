// The textual object format and "MyMarkets.dat" on top of it.
#include "core/desk/MarketMenuModel.h"
#include "core/desk/ObjectFile.h"

#include <gtest/gtest.h>

using namespace torvex;

namespace {

// Values picked to strain the writer: quotes that need doubling, text outside ASCII, control
// characters, strings too long for one line, milliseconds, a negative product id, the largest
// 32-bit id, and an entry that is empty throughout. In the last entry 63 letters put a character
// made of two UTF-16 units across position 64, where a careless cut would split it. Tests rely on
// the order, and entries 0 and 1 on their ids.
std::vector<TMyMarketEntry> SampleEntries() {
    std::vector<TMyMarketEntry> e(5);  // and one more below
    e[0] = {"Win", 11000001, 0, mtOdds, mvDefault, TDateTime::Encode(2026, 1, 1, 10, 5), "Ascot / 10:05 Win"};
    e[1] = {"O'Brien's \"Best\" & Co", 11000002, 7, mtAH, mvAsianDoubleLine,
            TDateTime::Encode(2026, 1, 1, 10, 5, 30, 250), "Tom && Jerry ; 'quoted'"};
    e[2] = {"Zürich – Malmö 😀", 2147483647, -3, mtRange, mvCOUP, TDateTime::Encode(2026, 12, 31, 23, 59, 59, 999),
            "Ünïcödé\tand\r\nline breaks"};
    e[3] = {std::string(300, 'x') + "'" + std::string(70, 'y'), 4, 0, mtLine, mvAsianSingleLine,
            TDateTime(0), std::string(129, '&')};
    e[4] = {"", 0, 0, mtUnknown, mvDefault, TDateTime(46023.123456789), ""};
    // A character outside the basic plane where a long string is cut.
    e.push_back({std::string(63, 'a') + "\xF0\x9F\x98\x80" + std::string(10, 'b'), 5, 0, mtOdds, mvDefault,
                 TDateTime(1), std::string(64, 'c') + "\xF0\x9F\x98\x80"});
    return e;
}

}  // namespace

TEST(ObjectFileTest, MyMarketsRoundTripKeepsEveryCharacterAndValue) {
    const auto entries = SampleEntries();
    const std::string text = WriteMyMarketsText(entries);
    // Starts out non-empty so that the check below proves the reader clears it on success.
    std::string error = "unset";
    const auto back = ReadMyMarketsText(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].ItemName, entries[i].ItemName) << i;
        EXPECT_EQ(back[i].FullMarketName, entries[i].FullMarketName) << i;
        // Compares the whole entry, which also covers ids, types and start time. The two names are
        // checked separately first because a mismatch there is easier to read.
        EXPECT_EQ(back[i], entries[i]) << i;
    }
    // The file is plain ASCII with no line longer than a screen.
    size_t lineLength = 0;
    // The type must be unsigned: where char is signed, a byte of 128 or more would be negative and
    // slip through the check for ASCII.
    for (unsigned char c : text) {
        EXPECT_LT(c, 128u);
        lineLength = c == '\n' ? 0 : lineLength + 1;
        EXPECT_LT(lineLength, 120u);
    }
}

TEST(ObjectFileTest, WritesTheClassicShape) {
    // A quote inside a string is doubled, and a character outside ASCII leaves the quotes as its
    // decimal code, so the two UTF-8 bytes of é become #233. The time is a day number whose
    // fraction is the time of day, .5 being noon.
    const std::vector<TMyMarketEntry> one{
        {"Ann's & Bob", 12, 0, mtOdds, mvDefault, TDateTime(46023.5), "Caf\xC3\xA9"}};
    EXPECT_EQ(WriteMyMarketsText(one),
              "object Data: TObjectFile\r\n"
              "  Data = <\r\n"
              "    item\r\n"
              "      ItemName = 'Ann''s & Bob'\r\n"
              "      ItemId = 12\r\n"
              "      ProductId = 0\r\n"
              "      MarketType = mtOdds\r\n"
              "      MarketTypeVariant = mvDefault\r\n"
              "      GMTStartTime = 46023.5\r\n"
              "      FullMarketName = 'Caf'#233\r\n"
              "    end>\r\n"
              "end\r\n");
    // An empty list closes on the line that opens it.
    EXPECT_EQ(WriteMyMarketsText({}), "object Data: TObjectFile\r\n  Data = <>\r\nend\r\n");
}

TEST(ObjectFileTest, ReadsWhatOtherWritersProduce) {
    // Missing and unknown properties, other letter case and order, raw UTF-8
    // inside quotes, hexadecimal codes, a string joined with "+", a nested
    // object and values of other kinds that MyMarkets ignores.
    const std::string text =
        "\xEF\xBB\xBFobject Data: TObjectFile\n"
        "  Tag = 5\n"
        "  Flags = [a, b]\n"
        "  Data = <\n"
        "    item\n"
        "      itemid = 42\n"
        "      ItemName = 'Caf\xC3\xA9 ' +\n"
        "        #$41'&'#66\n"
        "      Unknown = (1 'two' 3.5)\n"
        "      Blob = {00 ff}\n"
        "      GMTStartTime = 46000\n"
        "      MarketType = mtWhatever\n"
        "    end\n"
        "    item\n"
        "      ItemId = 'not a number'\n"
        "      MarketTypeVariant = MVCOUP\n"
        "      GMTStartTime = -1.5E2\n"
        "    end\n"
        "    item\n"
        "      GMTStartTime = 1E300\n"
        "    end>\n"
        "  object Child: TThing\n"
        "    Caption = ''\n"
        "  end\n"
        "end\n";
    std::string error;
    const auto e = ReadMyMarketsText(text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(e.size(), 3u);
    // 1E300 is a valid number but far beyond any date, so it falls back to 0 without an error and
    // the item is kept.
    EXPECT_EQ(e[2].GMTStartTime.Value, 0.0);
    EXPECT_EQ(e[0].ItemId, 42);
    // The pieces join across the line break: the quoted text with its trailing space, then #$41
    // (hexadecimal, 65, "A"), '&' and #66 ("B").
    EXPECT_EQ(e[0].ItemName, "Caf\xC3\xA9 A&B");
    EXPECT_EQ(e[0].GMTStartTime.Value, 46000.0);
    EXPECT_EQ(e[0].MarketType, mtUnknown);
    EXPECT_EQ(e[0].ProductId, 0);
    // A value of the wrong kind leaves the default in place and the rest of the item is still
    // read, as the next two checks show.
    EXPECT_EQ(e[1].ItemId, 0);
    EXPECT_EQ(e[1].MarketTypeVariant, mvCOUP);
    EXPECT_EQ(e[1].GMTStartTime.Value, -150.0);

    // The general reader keeps what MyMarkets passes over, such as the nested object and the set.
    // Property lookup ignores case: the file has "Flags".
    const auto r = ReadObjectText(text);
    ASSERT_TRUE(r.Complete);
    ASSERT_EQ(r.Root.Children.size(), 1u);
    EXPECT_EQ(r.Root.Children[0].ClassName, "TThing");
    ASSERT_NE(r.Root.Find("flags"), nullptr);
    EXPECT_EQ(r.Root.Find("flags")->Value.Set, (std::vector<std::string>{"a", "b"}));
}

TEST(ObjectFileTest, ABrokenFileKeepsTheEntriesCompleteBeforeTheBreak) {
    const auto entries = SampleEntries();
    const std::string text = WriteMyMarketsText(entries);
    // Cut anywhere before the final "end": what comes back is always a prefix
    // of what was written, and every entry whose "end" survived is there.
    for (size_t cut = 0; cut + 5 < text.size(); ++cut) {
        const std::string part = text.substr(0, cut);
        std::string error;
        const auto back = ReadMyMarketsText(part, &error);
        EXPECT_FALSE(error.empty()) << cut;
        ASSERT_LE(back.size(), entries.size());
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], entries[i]) << "cut at " << cut;
        size_t ends = 0;
        // An item closes with "end" after four spaces, also when ">" follows, while the object's
        // own "end" has no indent and is not counted. An item is complete as soon as this word is,
        // even if the cut comes right behind it.
        for (size_t p = part.find("    end"); p != std::string::npos; p = part.find("    end", p + 1))
            ++ends;
        EXPECT_EQ(back.size(), ends) << "cut at " << cut;
    }
    // Damage in the middle: the first item survives, the rest is lost.
    std::string damaged = text;
    // 17 is the length of "ItemId = 11000002", the id of the second entry, so the break falls
    // inside that item. Reading stops there, and the undamaged items behind it are lost too.
    damaged.replace(damaged.find("ItemId = 11000002"), 17, "ItemId = @");
    std::string error;
    const auto back = ReadMyMarketsText(damaged, &error);
    EXPECT_NE(error.find("line "), std::string::npos);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], entries[0]);
}

TEST(ObjectFileTest, GarbageReadsAsNothing) {
    for (const char* text : {"", "hello", "object", "object Data: TObjectFile\n  Data = 5\nend\n",
                             "object Data: TObjectFile\n  Data = <item end item>\nend\n", "\xff\xfe\x00"}) {
        std::string error;
        const auto e = ReadMyMarketsText(text, &error);
        // One entry is allowed because "<item end item>" holds a complete, empty item before the
        // broken one. The last sample ends at its zero byte when read as a C string, so just two
        // bytes reach the reader.
        EXPECT_LE(e.size(), 1u) << text;
    }
    // The error pointer is optional, and a failed read must cope with null.
    EXPECT_TRUE(ReadMyMarketsText("", nullptr).empty());
}
