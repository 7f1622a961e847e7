// A shared library with no VST entry: the host must refuse it.
extern "C" __attribute__((visibility("default"))) int osmyNotAPlugin()
{
    return 42;
}
