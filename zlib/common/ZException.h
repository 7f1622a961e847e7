#pragma once

// The framework's one exception type, thrown by value. The plug-in boundary reports it.

#include "ZString.h"

namespace osmy
{

class ZException
{
public:
    // Error codes used across the framework.
    static constexpr int kFailed = -1;         // ordinary failure with a text
    static constexpr int kNotImplemented = -2; // an operation a class does not provide
    static constexpr int kOutOfMemory = 2;     // a failed allocation

    ZException(int code, const ZString& message, const ZString& sourceFile, int line);
    ZException(const ZException& other);
    ZException& operator=(const ZException& other);
    virtual ~ZException();

    // Shows the error to the user through the alert sink (caption "An exception has occurred").
    // Never blocks and never ends the process.
    virtual void Report() const;

    // The text Report shows: the message, "\n\r", "Code <code>." and the advice, cut at 1024
    // characters.
    ZString GetReportText() const;

    int GetCode() const { return mCode; }
    const ZString& GetMessage() const { return mMessage; }
    const ZString& GetSourceFile() const { return mSourceFile; }
    int GetLine() const { return mLine; }

private:
    int mCode;
    ZString mMessage;
    ZString mSourceFile;
    int mLine;
};

} // namespace osmy

// Throws a ZException with the given code and (ANSI narrow) message from this source line.
#define ZTHROW(code, message)                                                                              \
    throw ::osmy::ZException((code), ::osmy::ZString(message), ::osmy::ZString(__FILE__), __LINE__)
