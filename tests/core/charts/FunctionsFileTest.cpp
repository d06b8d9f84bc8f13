// "Functions.dat": what the chart windows keep of their indicators and panes.
#include "core/charts/FunctionsFile.h"

#include "core/platform/Paths.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace torvex;
using namespace torvex::test;

namespace {

// Every indicator the menu offers, each with every property away from its default.
std::vector<std::unique_ptr<TMyChartFunc>> Unusual() {
    std::vector<std::unique_ptr<TMyChartFunc>> out;
    auto common = [](TMyChartFunc& f, double period) {
        f.SetPeriod(period);
        f.SetColor(0x123456);
        f.SetPenWidth(3);
        // Flipped rather than set, so it differs from the default whichever way a class has it.
        f.SetShowLastValueMark(!f.ShowLastValueMark());
    };
    {
        // Each block builds one indicator and moves it into the list. A new property or class
        // belongs here as well; the round trip below fails for a property left at its default, but
        // it cannot notice a class that is absent.
        auto f = std::make_unique<TMovingAverageFunc>();
        common(*f, 7);
        f->SetValueSrc(vsLow);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TExpMovAveFunc>();
        common(*f, 9);
        f->SetValueSrc(vsHigh);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TBollingerBandsFunc>();
        common(*f, 30);
        f->SetValueSrc(vsOpen);
        f->SetDeviation(2.5);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TEnvelopeFunc>();
        common(*f, 12);
        f->SetDeviation(0.035);
        f->SetMAType(mtEMA);
        f->SetValueSrc(vsHigh);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TMACDFunc>();
        common(*f, 30);
        f->SetPeriod2(10);
        f->SetPeriod3(7);
        f->SetValueSrc(vsOpen);
        f->SetMACDSignalColor(0x00AA00);
        f->SetHistogramColor(0x0000AA);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TRSIFunc>();
        common(*f, 21);
        f->MAType = mtSMA;
        f->ShowLevels = false;
        f->TopLevel = 80;
        f->BottomLevel = 20;
        f->TopLevelColor = 0x010203;
        f->BottomLevelColor = 0x040506;
        f->FillAboveBelow = false;
        f->TopFillColor = 0x070809;
        f->BottomFillColor = 0x0A0B0C;
        f->UseFunctionDraw = false;
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TCCIFunc>();
        common(*f, 14);
        f->Constant = 0.02;
        f->TopLevel = 150;
        f->BottomLevel = -150;
        f->VertAxisMin = -400;
        f->VertAxisMax = 500;
        f->UseFunctionDraw = false;
        f->ShowLevels = false;
        f->TopLevelColor = 0x111111;
        f->BottomLevelColor = 0x222222;
        f->FillAboveBelow = false;
        f->TopFillColor = 0x333333;
        f->BottomFillColor = 0x444444;
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TStdDevFunc>();
        common(*f, 11);
        f->SetValueSrc(vsLow);
        out.push_back(std::move(f));
    }
    {
        auto f = std::make_unique<TWoMFunc>();
        // Period is the one property of this class that the check against a fresh indicator leaves
        // out, so 0 may equal its default.
        common(*f, 0);
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<const TMyChartFunc*> Views(const std::vector<std::unique_ptr<TMyChartFunc>>& fs) {
    // The pointers are borrowed: the vector of unique_ptrs has to outlive them. In the calls below
    // it does, as the views are used up within a single call.
    std::vector<const TMyChartFunc*> out;
    for (const auto& f : fs)
        out.push_back(f.get());
    return out;
}

}  // namespace

TEST(FunctionsFile, EveryIndicatorAndThreePanesComeBackAsTheyWere) {
    const auto funcs = Unusual();
    // Every property differs from a fresh indicator's, so a lost one shows.
    for (const auto& f : funcs) {
        // Built from the class name alone, which is also the only thing a file has to say which
        // class to create.
        const auto fresh = CreateChartFunc(f->ClassName());
        const auto a = f->GetProperties(), b = fresh->GetProperties();
        // Stops here on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != "Period" || f->ClassName() != "TWoMFunc") {
                EXPECT_NE(a[i].second, b[i].second) << f->ClassName() << "." << a[i].first;
            }
    }
    // Three shares that add up to 1, one for each pane.
    const std::vector<double> ratios{0.55, 0.25, 0.2};
    const std::string text = WriteFunctionsText(Views(funcs), ratios);

    TFunctionsFileData back;
    std::string error;
    ASSERT_TRUE(ReadFunctionsText(text, back, &error)) << error;
    ASSERT_EQ(back.Functions.size(), funcs.size());
    for (size_t i = 0; i < funcs.size(); ++i) {
        EXPECT_EQ(back.Functions[i]->ClassName(), funcs[i]->ClassName());
        // Compares the properties as name and value pairs, so a failure prints the class it
        // belongs to.
        EXPECT_EQ(back.Functions[i]->GetProperties(), funcs[i]->GetProperties()) << funcs[i]->ClassName();
    }
    // The doubles are compared exactly, so the text has to carry enough digits to read back the
    // same value.
    EXPECT_EQ(back.Ratios, ratios);
    // Written again, the same text.
    EXPECT_EQ(WriteFunctionsText(Views(back.Functions), back.Ratios), text);

    // CR LF line ends (a file carried over from elsewhere) read the same.
    std::string crlf;
    // Puts a carriage return before each line feed and copies any other character as it is.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(ReadFunctionsText(crlf, back));
    EXPECT_EQ(back.Functions.size(), funcs.size());
}

TEST(FunctionsFile, AFileCutAnywhereOrDamagedLoadsAsNoIndicators) {
    const auto funcs = Unusual();
    const std::string text = WriteFunctionsText(Views(funcs), {0.5, 0.3, 0.2});
    // Every cut but the one that drops only the last line end is not a whole file.
    for (size_t n = 0; n < text.size(); ++n) {
        TFunctionsFileData out;
        // The view shortens the text without copying it for each of the many lengths.
        const bool ok = ReadFunctionsText(std::string_view(text).substr(0, n), out);
        EXPECT_EQ(ok, n == text.size() - 1) << n;
        // Reading is all or nothing: indicators parsed before the fault must not be handed out.
        if (!ok) {
            EXPECT_TRUE(out.Functions.empty() && out.Ratios.empty()) << n;
        }
    }
    const std::string head = "Torvex indicators 1\nindicator TRSIFunc\n";
    // Some entries would get past a plain number conversion: 1e400 overflows a double, nan parses
    // as one, and a space is left over after 3. Values out of range, repeated or unknown
    // properties and unknown enum names also refuse the whole file, rather than falling back to a
    // default that the next save would then make permanent.
    const char* const damaged[] = {
        "",
        "object Functions: TFunctionsHolder\nend\n",                            // another format
        "Torvex indicators 2\npanes\nend of file\n",                             // a later version
        "Torvex indicators 1\nindicator TNoSuchFunc\nend\npanes\nend of file\n",  // unknown class
        "Torvex indicators 1\nindicator TRSIFunc\nWeight 3\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPeriod 1e400\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPeriod nan\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPeriod 5000\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPenWidth 900\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPeriod 3 \nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nPeriod 3\nPeriod 4\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nMAType mtWMA\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nShowLevels yes\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TRSIFunc\nColor -1\nend\npanes\nend of file\n",
        "Torvex indicators 1\nindicator TMACDFunc\nValueSrc vsMiddle\nend\npanes\nend of file\n",
        "Torvex indicators 1\npanes 0.5 abc\nend of file\n",
        "Torvex indicators 1\npanes 0.5 2\nend of file\n",
        "Torvex indicators 1\npanes 0.5\nend of file\nmore\n",
        "Torvex indicators 1\nindicator TRSIFunc\nend\nend of file\n",  // no pane sizes
        "Torvex indicators 1\npanes\npanes\nend of file\n",
    };
    for (const char* d : damaged) {
        // A new object on each pass, so nothing from an earlier text can affect the check.
        TFunctionsFileData out;
        EXPECT_FALSE(ReadFunctionsText(d, out)) << d;
        EXPECT_TRUE(out.Functions.empty()) << d;
    }
    // A file of many more indicators than a window could show is not ours.
    std::string many = "Torvex indicators 1\n";
    // The <= adds one indicator more than MaxFileFunctions, the smallest number that must be
    // refused.
    for (int i = 0; i <= MaxFileFunctions; ++i)
        many += "indicator TWoMFunc\nend\n";
    TFunctionsFileData out;
    // The text is closed with its pane and end lines, so the number of indicators is what gets it
    // refused.
    EXPECT_FALSE(ReadFunctionsText(many + "panes\nend of file\n", out));
}

TEST(FunctionsFile, ADamagedFileIsKeptAsideAndNotOverwrittenBySaving) {
    const std::string dir = TempDir("functions_file");
    const std::string path = dir + "/Functions.dat";
    TFunctionsFileData out;
    EXPECT_TRUE(LoadFunctionsFile(path, out));  // none yet: no indicators, nothing wrong
    EXPECT_TRUE(out.Functions.empty());

    const auto funcs = Unusual();
    SaveFunctionsFile(path, Views(funcs), {0.6, 0.4});
    ASSERT_TRUE(LoadFunctionsFile(path, out));
    EXPECT_EQ(out.Functions.size(), funcs.size());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(out.Ratios, (std::vector<double>{0.6, 0.4}));

    // The hex escape ends at P, which is not a hex digit, so the first byte is 0x89.
    const std::string foreign = "\x89PNG not an indicator file";
    WriteFileAtomic(path, foreign, 0644);
    // At this point out still holds the indicators of the load above, so the check that follows
    // also shows that a failed load empties it.
    EXPECT_FALSE(LoadFunctionsFile(path, out));
    EXPECT_TRUE(out.Functions.empty());
    // The bad file is moved away rather than copied, which leaves the name free: a later save
    // cannot destroy the only copy of its contents.
    EXPECT_FALSE(std::filesystem::exists(path));
    std::string kept;
    // The copy set aside must match byte for byte, so that its content can still be recovered.
    ASSERT_TRUE(ReadFile(path + ".bad", kept));
    EXPECT_EQ(kept, foreign);

    // The next save writes a new file beside it; a second bad file keeps both.
    SaveFunctionsFile(path, {}, {});
    ASSERT_TRUE(LoadFunctionsFile(path, out));
    // A valid start with no closing line, as an interrupted write would leave it.
    WriteFileAtomic(path, "Torvex indicators 1\nindicator TRSIFunc\n", 0644);
    EXPECT_FALSE(LoadFunctionsFile(path, out));
    ASSERT_TRUE(ReadFile(path + ".bad", kept));
    // The first copy must survive the second failure, so the name .bad is not reused and the newer
    // file gets a number after it.
    EXPECT_EQ(kept, foreign);
    EXPECT_TRUE(std::filesystem::exists(path + ".bad1"));
}
