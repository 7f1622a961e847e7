#pragma once

#include "ZTextEdit.h"

namespace osmy {

// A text edit showing the bound float element with a fixed number of digits.
// Only characters that can form a number are typed (',' is a decimal mark too); Enter, or leaving the
// field after editing it, commits: a number within the range is written, any
// other text brings the element's value back. Escape cancels the entry. While the
// field has the focus its text is the user's: value changes show when the edit ends.
// A shown value starts at the field's left edge; when its digits do not all fit in the field,
// it is written with fewer decimals (never cut at the front).
class ZFloatEdit : public ZTextEdit {
public:
    ZFloatEdit(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper);
    ~ZFloatEdit() override;

    bool IsKindOf(const char* className) const override;
    const char* GetClassName() const override { return "ZFloatEditClass"; }
    ZString GetClassNameString() override { return ZString("ZFloatEditClass"); }
    boost::shared_ptr<ZXMLElement> ExtractHeader() override;
    void ExtractBody(boost::shared_ptr<ZXMLElement> element) override;
    void HandleZMessage(boost::shared_ptr<ZMessage> message) override;
    void AttachedToWindow() override;
    void SetFocus(bool focus) override;
    bool AcceptsText(const ZString& text) override;
    void InsertText(const ZString& text) override;
    void ReplaceSelection(const ZString& text) override;
    void DeleteChar(bool forward) override;
    void MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta) override;
    void SetEditRect(int left, int top, int right, int bottom) override;

    virtual void SetTrailingPrecision(int digits);
    virtual void ShowValue(float value);
    virtual void RefreshText();
    virtual void CommitText();

    int GetTrailingPrecision() const { return mPrecision; }
    // The text differs from what the value last showed.
    bool IsEdited() const { return mEdited; }

    // Reads a typed entry: the whole text one number, '.' or ',' as the decimal mark.
    static bool ParseEntry(const ZString& text, float* value);
    // The value in fixed notation; a negative precision writes the shortest form.
    static ZString FormatValue(float value, int precision);

private:
    // The element's value as it is now, replacing what was typed.
    void ShowElementValue();
    // The value in the field's precision, or with as many fewer decimals as it takes to fit.
    ZString FitValue(float value);

    int mPrecision = -1;
    float mShownValue = 0.0f;
    bool mEdited = false;
};

} // namespace osmy
