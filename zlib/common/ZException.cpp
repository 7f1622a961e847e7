#include "ZException.h"

#include "ZAlert.h"

#include <string>

namespace osmy
{

namespace
{
constexpr std::size_t kReportLimit = 1024; // the limit of the original wide formatting call
constexpr const char* kReportCaption = "An exception has occurred";
} // namespace

ZException::ZException(int code, const ZString& message, const ZString& sourceFile, int line)
    : mCode(code), mMessage(message), mSourceFile(sourceFile), mLine(line)
{
}

ZException::ZException(const ZException& other)
    : mCode(other.mCode), mMessage(other.mMessage), mSourceFile(other.mSourceFile), mLine(other.mLine)
{
}

ZException& ZException::operator=(const ZException& other)
{
    mCode = other.mCode;
    mMessage = other.mMessage;
    mSourceFile = other.mSourceFile;
    mLine = other.mLine;
    return *this;
}

ZException::~ZException() = default;

ZString ZException::GetReportText() const
{
    // A message without a buffer reads as the empty text (copies of empty text have none).
    std::u16string text = mMessage.ToWString();
    const std::string tail = "\n\rCode " + std::to_string(mCode) +
                             ". You should close the plugin and remove it from any inserts before trying"
                             " to use it again";
    text += NarrowToUTF16(tail, kCodePageANSI);
    if (text.size() > kReportLimit)
    {
        text.resize(kReportLimit);
        // Never leave half a surrogate pair at the cut.
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF)
            text.pop_back();
    }
    return ZString(std::u16string_view(text));
}

void ZException::Report() const
{
    ShowAlert(kAlertError, kReportCaption, GetReportText().ToUTF8String());
}

} // namespace osmy
