/*
 * Turns flags, integers and floating-point numbers into published property values: True or False,
 * decimal digits, or general number text.
 */
#include "analysis/options/MPublishedProperties.h"

#include "core/MNumberFormat.h"

namespace orva {

TPublishedValue PublishedBool(bool value) { return TPublishedValue(value ? "True" : "False"); }

TPublishedValue PublishedInt(long long value) { return TPublishedValue(std::to_string(value)); }

TPublishedValue PublishedFloat(double value) { return TPublishedValue(FloatToStrGeneral(value, 15)); }

}  // namespace orva
