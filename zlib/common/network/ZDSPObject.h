#pragma once

namespace osmy {

// Base of every signal-processing object: carries only a name (a C-heap copy,
// null until set). Derived classes name themselves after their class.
class ZDSPObject {
public:
    ZDSPObject() = default;
    ZDSPObject(const ZDSPObject&) = delete;
    ZDSPObject& operator=(const ZDSPObject&) = delete;
    virtual ~ZDSPObject();

    // Replaces the name with a copy of the text; null leaves the name null.
    virtual void SetName(const char* name);
    virtual const char* GetName() const;

private:
    char* mName = nullptr;
};

} // namespace osmy
