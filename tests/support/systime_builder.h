// Library calendar records for tests: built field by field and compared byte for byte.
#pragma once

#include <cstring>

#include "vos_types.h"

namespace trelvio::test {

inline VosSysTime makeTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
                           uint8_t second = 0, uint32_t ms = 0, uint8_t week = 0) {
  VosSysTime t{};
  t.usYear = year;
  t.ucMonth = month;
  t.ucDate = day;
  t.ucHour = hour;
  t.ucMinute = minute;
  t.ucSecond = second;
  t.ucWeek = week;
  t.uiMillSec = ms;
  return t;
}

inline bool sameTime(const VosSysTime& a, const VosSysTime& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace trelvio::test
