#include "ZCrackleProcessor.h"

#include "DSPTestSupport.h"
#include "RepairTestSignals.h"

TEST(ZCrackleProcessorTest, Placeholder) {}
