// The lookup over the one month axis: built-in cells up to April 1992, the
// published columns after, and the final-value rule for months without a
// publication of their own.
#include "valuation/values/redemption_values.h"

#include <algorithm>

RedemptionValue redemption_value_in(const PublishedValues& published, CalendarMonth issue,
                                    CalendarMonth redemption) {
  if (issue < FIRST_ISSUE_MONTH || issue > LAST_ISSUE_MONTH)
    return {RedemptionStatus::ISSUE_NOT_IN_TABLE, 0};
  if (redemption < FIRST_REDEMPTION_MONTH) return {RedemptionStatus::BEFORE_TABLE, 0};
  int issue_index = issue - FIRST_ISSUE_MONTH;
  // The built-in months value every issue month, the unsold ones included,
  // as they always have.
  if (redemption <= LAST_BUILT_IN_MONTH)
    return {RedemptionStatus::VALUED,
            built_in_redemption_cents(issue_index, redemption - FIRST_REDEMPTION_MONTH)};

  if (published.month_count == 0 || redemption < published.first)
    return {RedemptionStatus::NOT_YET_FINAL, 0};
  int column = std::min(redemption - published.first, published.month_count - 1);
  int source = published.latest_published[column];
  int32_t cents = published.cents[source][issue_index];
  if (cents == NO_PUBLISHED_VALUE) return {RedemptionStatus::NO_NOTES_ISSUED, 0};
  // A month without a publication of its own has the published value only
  // when the note had stopped earning by the month it was published for.
  if (published.first + source != redemption && final_maturity(issue) > published.first + source)
    return {RedemptionStatus::NOT_YET_FINAL, 0};
  return {RedemptionStatus::VALUED, cents};
}

RedemptionValue redemption_value(CalendarMonth issue, CalendarMonth redemption) {
  return redemption_value_in(published_values(), issue, redemption);
}

bool notes_issued_in(CalendarMonth issue) {
  const PublishedValues& published = published_values();
  return issue >= FIRST_ISSUE_MONTH && issue <= LAST_ISSUE_MONTH && published.month_count > 0 &&
         published.cents[0][issue - FIRST_ISSUE_MONTH] != NO_PUBLISHED_VALUE;
}

CalendarMonth last_published_month() {
  const PublishedValues& published = published_values();
  return published.first + (published.month_count - 1);
}

const char* redemption_status_text(RedemptionStatus status) {
  switch (status) {
    case RedemptionStatus::VALUED:
      return nullptr;
    case RedemptionStatus::ISSUE_NOT_IN_TABLE:
      return "the issue date is not in the redemption table";
    case RedemptionStatus::BEFORE_TABLE:
      return "the redemption month is before the table";
    case RedemptionStatus::NO_NOTES_ISSUED:
      return "no Savings Notes were issued in that month";
    case RedemptionStatus::NOT_YET_FINAL:
      return "no value was published for that month while the note still earned interest";
  }
  return nullptr;
}

const char* redemption_status_short_text(RedemptionStatus status) {
  switch (status) {
    case RedemptionStatus::VALUED:
      return nullptr;
    case RedemptionStatus::ISSUE_NOT_IN_TABLE:
      return "issue not in table";
    case RedemptionStatus::BEFORE_TABLE:
      return "month before table";
    case RedemptionStatus::NO_NOTES_ISSUED:
      return "none sold in month";
    case RedemptionStatus::NOT_YET_FINAL:
      return "no value published";
  }
  return nullptr;
}
