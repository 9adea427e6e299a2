// The yield is worked out from the figures in whole cents, so that it is the
// yield of the figures the user sees, whatever their single-precision form.
#include "valuation/values/note_yield.h"

#include <cmath>

#include "valuation/values/report_totals.h"

bool note_annual_yield(const NoteTexts& note, const NoteValue& value, CalendarMonth redemption,
                       double& percent) {
  CalendarMonth issue;
  if (!value.valued || !note_issue_month(note, issue)) return false;
  int months = redemption - issue;
  int64_t price = printed_cents(value.purchase_price);
  int64_t worth = printed_cents(value.current_value);
  if (months <= 0 || price <= 0 || worth <= 0) return false;
  double growth = static_cast<double>(worth) / static_cast<double>(price);
  percent = 200.0 * (std::pow(growth, 6.0 / months) - 1.0);
  return true;
}
