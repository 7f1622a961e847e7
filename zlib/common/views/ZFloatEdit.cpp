#include "ZFloatEdit.h"

#include "ZElement.h"
#include "ZException.h"
#include "ZMessage.h"
#include "ZMessageRegistry.h"
#include "ZWindow.h"
#include "ZXMLElement.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

namespace osmy {

ZFloatEdit::ZFloatEdit(const boost::shared_ptr<ZXMLElement>& element, ZLooper* looper) : ZTextEdit(element, looper)
{
    if (element)
        mPrecision = element->GetIntAttribute("trailingprecision");
}

ZFloatEdit::~ZFloatEdit() = default;

bool ZFloatEdit::IsKindOf(const char* className) const
{
    if (className && std::strcmp(className, "ZFloatEditClass") == 0)
        return true;
    return ZTextEdit::IsKindOf(className);
}

boost::shared_ptr<ZXMLElement> ZFloatEdit::ExtractHeader()
{
    ZTHROW(-2, "Implement ExtractHeader\n");
}

void ZFloatEdit::ExtractBody(boost::shared_ptr<ZXMLElement>)
{
    ZTHROW(-2, "Implement ExtractBody\n");
}

ZString ZFloatEdit::FormatValue(float value, int precision)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (precision >= 0)
        out << std::fixed;
    out.precision(precision >= 0 ? precision : 6);
    out << value;
    return ZString(out.str().c_str());
}

void ZFloatEdit::SetTrailingPrecision(int digits)
{
    mPrecision = digits;
    Invalidate();
}

ZString ZFloatEdit::FitValue(float value)
{
    const ZString text = FormatValue(value, mPrecision);
    const float room = static_cast<float>(VisibleTextWidth());
    // Unsized, or not yet attached (no width can be measured): the field's own form.
    if (room <= 0.0f || GetTextWidth(text) <= room)
        return text;
    const std::string narrow = text.ToStdString();
    const std::size_t point = narrow.find('.');
    if (point == std::string::npos || narrow.find_first_of("eE") != std::string::npos)
        return text;
    // Dropping decimals keeps the leading digits, which carry the value; rounding is the
    // stream's, as for the full form.
    ZString fitted = text;
    for (int decimals = static_cast<int>(narrow.size() - point - 1) - 1; decimals >= 0; --decimals) {
        fitted = FormatValue(value, decimals);
        if (GetTextWidth(fitted) <= room)
            break;
    }
    return fitted;
}

void ZFloatEdit::ShowValue(float value)
{
    SetText(FitValue(value));
    mEdited = false;
    // A value shown while the field is not edited (a recall, automation) starts at the left edge,
    // wherever the caret was left by an earlier edit.
    if (!HasFocus())
        ShowFromStart();
    Redraw();
}

void ZFloatEdit::SetEditRect(int left, int top, int right, int bottom)
{
    ZTextEdit::SetEditRect(left, top, right, bottom);
    // The room changed: the value is fitted again (before attaching, AttachedToWindow does it).
    if (GetWindow() && !HasFocus())
        RefreshText();
}

void ZFloatEdit::RefreshText()
{
    ShowValue(mShownValue);
}

void ZFloatEdit::AttachedToWindow()
{
    ZTextEdit::AttachedToWindow();
    RefreshText();
}

bool ZFloatEdit::ParseEntry(const ZString& text, float* value)
{
    // The whole entry must be one number: a sign, digits and at most one decimal mark, which may be
    // ',' as well as '.' (users of comma locales type it; it is never a thousands separator here).
    // Anything else is refused whole rather than read up to the first odd character.
    std::string narrow = text.ToStdString();
    const std::size_t first = narrow.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    narrow = narrow.substr(first, narrow.find_last_not_of(" \t") - first + 1);
    std::size_t i = (narrow[0] == '+' || narrow[0] == '-') ? 1 : 0;
    int digits = 0;
    int marks = 0;
    for (; i < narrow.size(); ++i) {
        char& c = narrow[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if ((c == '.' || c == ',') && marks == 0) {
            c = '.';
            ++marks;
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    return ZString(narrow.c_str()).ToFloat(value) && std::isfinite(*value);
}

void ZFloatEdit::CommitText()
{
    mEdited = false;
    boost::shared_ptr<ZElement> element = GetElement();
    float value = 0.0f;
    if (ParseEntry(GetText(), &value) && element) {
        if (element->Min() <= value && value <= element->Max()) {
            element->SetZFloat(value, false);
            // Shown in the field's own form at once ("2.50" as 2.5), whether or not a change
            // notice follows.
            mShownValue = element->GetZFloat();
            RefreshText();
            return;
        }
    }
    if (element)
        mShownValue = element->GetZFloat();
    RefreshText();
}

void ZFloatEdit::SetFocus(bool focus)
{
    const bool had = HasFocus();
    ZTextEdit::SetFocus(focus);
    if (focus || !had)
        return;
    // Clicking in and out never rounds the value: only an edited text is committed. Otherwise
    // the value shows as it is now (it may have changed during the edit).
    if (mEdited)
        CommitText();
    else
        RefreshText();
    // The edit has ended (the window still names the field its focus view until this returns).
    ShowFromStart();
}

void ZFloatEdit::ShowElementValue()
{
    if (boost::shared_ptr<ZElement> element = GetElement())
        mShownValue = element->GetZFloat();
    RefreshText();
}

bool ZFloatEdit::AcceptsText(const ZString& text)
{
    const std::string narrow = text.ToStdString();
    if (narrow.size() != 1)
        return false;
    const char c = narrow[0];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 8 || c == 127)
        return true;
    if (c == 13 || c == 3) {
        CommitText();
        if (ZWindow* window = GetWindow())
            window->SetFocusView(nullptr);
    }
    return false;
}

void ZFloatEdit::HandleZMessage(boost::shared_ptr<ZMessage> message)
{
    if (message && (message->GetCode() == ZELEMENTCHANGED || message->GetCode() == ZATTACHEDTOELEMENT)) {
        if (boost::shared_ptr<ZElement> element = GetElement()) {
            const float value = element->GetZFloat();
            // While the field is edited the text is the user's (automation would mix into
            // what is typed); the value shows when the edit ends.
            if (value != mShownValue) {
                mShownValue = value;
                if (!HasFocus())
                    RefreshText();
            }
        }
        return;
    }
    std::uint8_t key = 0;
    if (message && message->GetCode() == ZKEYDOWN && message->FindUInt8("Key", &key)) {
        if (key == 27) {
            // Escape cancels the entry and ends the edit: the current value shows, nothing is committed.
            ShowElementValue();
            if (ZWindow* window = GetWindow(); window && HasFocus())
                window->SetFocusView(nullptr);
            return;
        }
        if (key == 38 || key == 40) {
            // Up and Down step the value itself: the field shows where it went.
            ZTextEdit::HandleZMessage(message);
            ShowElementValue();
            return;
        }
    }
    ZTextEdit::HandleZMessage(message);
}

void ZFloatEdit::MouseWheel(const ZPoint& point, std::uint32_t modifiers, std::uint16_t axis, std::int32_t delta)
{
    ZTextEdit::MouseWheel(point, modifiers, axis, delta);
    if (HasFocus())
        ShowElementValue();
}

void ZFloatEdit::InsertText(const ZString& text)
{
    ZTextEdit::InsertText(text);
    mEdited = true;
}

void ZFloatEdit::ReplaceSelection(const ZString& text)
{
    ZTextEdit::ReplaceSelection(text);
    mEdited = true;
}

void ZFloatEdit::DeleteChar(bool forward)
{
    const std::string before = GetText().ToStdString();
    ZTextEdit::DeleteChar(forward);
    if (GetText().ToStdString() != before)
        mEdited = true;
}

} // namespace osmy
