#pragma once

// The value rules of the numeric edit boxes: what a typed text commits,
// clamping, formatting, and the steps of the spin buttons and arrow keys
// (a price edit steps along the odds ladder). The widgets hold one of these
// and show Text(); tests drive it without a window.

#include <string>

namespace torvex {

enum class TEditKind { Int, Float, Odds };

class TNumericEditValue final {
public:
    explicit TNumericEditValue(TEditKind kind = TEditKind::Float);

    TEditKind Kind() const { return FKind; }
    double Value() const { return FValue; }
    double Min() const { return FMin; }
    double Max() const { return FMax; }
    const std::string& Format() const { return FFormat; }

    // Increment of the int and float edits; the odds edit steps by the
    // ladder unless UseCustomIncrement.
    double Increment = 1;
    bool UseCustomIncrement = false;
    double CustomIncrement = 0.01;

    // Clamps (an odds edit first rounds to the ladder) and stores. True when
    // the owner should raise OnChange: an integer edit on every assignment, a
    // float edit only when the stored value changed.
    bool Assign(double value);
    // Setting a bound assigns the value again so that it is clamped.
    bool SetMin(double value);
    bool SetMax(double value);
    void SetFormat(const std::string& format) { FFormat = format; }

    // Commits a typed text. A text that is not a number (letters, "", "1.2.3",
    // a lone ".") is refused: the value stays and false is returned. ","
    // reads as ".". Blanks around the number are allowed.
    bool ParseText(const std::string& text, bool& changed);
    // The text the box shows for the value: decimal for an integer edit,
    // Format ("0.##") for the float edits.
    std::string Text() const;

    double NextValue(double x) const;
    double PrevValue(double x) const;
    // ParseText (a refused text keeps the value), then one step; true when
    // OnChange is due.
    bool StepUp(const std::string& text);
    bool StepDown(const std::string& text);

    // The keys a numeric edit takes: digits, "." and ",".
    static bool AcceptsChar(char32_t c);

private:
    TEditKind FKind;
    double FValue = 0;
    double FMin = 0;
    double FMax = 100;
    std::string FFormat = "0.##";
    double Normalised(double value) const;
};

// A plain decimal number ("12", "1.5", "1,5", " 2 "); false for anything else.
bool ParseEditNumber(const std::string& text, double& value);

}  // namespace torvex
