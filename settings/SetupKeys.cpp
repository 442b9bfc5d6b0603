/*
 * Carries a key's value between its text, a double that can hold all three forms exactly as
 * parsed, and its field in the record. The key's row in kSetupKeys picks the form and the field.
 * StoreKeyValue does not check the value, so it must have passed ReadKeyValue or HoldsKeyValue
 * first.
 */
#include "settings/SetupKeys.h"

#include "platform/Maths.h"
#include "settings/ValueForms.h"

namespace spyr {

bool ReadKeyValue(SetupKey key, TextView text, TextView separator, double& value) {
    switch (kSetupKeys[key].form) {
        case ValueForm::Decimal: {
            double v;
            // A decimal can parse and still not fit: a tenth of 1e40 is 1e39, beyond the largest
            // float. value is left alone on failure.
            if (!ParseDecimal(text, separator, v) || !HoldsKeyValue(key, v)) return false;
            value = v;
            return true;
        }
        case ValueForm::Integer: {
            int32_t v;
            if (!ParseInteger(text, v)) return false;
            value = v;
            return true;
        }
        case ValueForm::Flag: break;
    }
    bool v;
    if (!ParseFlag(text, v)) return false;
    value = v ? 1.0 : 0.0;
    return true;
}

bool HoldsKeyValue(SetupKey key, double value) {
    switch (kSetupKeys[key].form) {
        // The record keeps a tenth of the decimal in a float.
        case ValueForm::Decimal: return IsFinite(static_cast<float>(value / 10.0));
        // NaN fails the range comparisons, and 2.5 differs from its floor, 2.
        case ValueForm::Integer: return value >= -2147483648.0 && value <= 2147483647.0 && value == Floor(value);
        case ValueForm::Flag: break;
    }
    return value == 0.0 || value == 1.0;
}

void StoreKeyValue(SetupKey key, double value, ShapeSettingsRecord& s) {
    const SetupKeySpec& k = kSetupKeys[key];
    switch (k.form) {
        case ValueForm::Decimal: s.*k.decimalField = static_cast<float>(value / 10.0); return;
        case ValueForm::Integer: s.*k.integerField = static_cast<int32_t>(value); return;
        case ValueForm::Flag: s.*k.flagField = value != 0.0; return;
    }
}

}  // namespace spyr
