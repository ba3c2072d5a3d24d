#pragma once

// What every plug-in build says of the catalogue it serves (the VarBase
// block's General group) and the computer's clock fields it reads there.
namespace CatalogIdentity {

constexpr const char *Name = "Velmora VarBase";
constexpr int Version = 21;
constexpr const char *Date = "2024-03-18 09:30:00";
constexpr const char *Signature = "5b1e07c2-9d4a-4f36";

} // namespace CatalogIdentity

// Fields of the computer's local date and time.
enum ClockField : int { ClockHour, ClockMinute, ClockSecond, ClockYear, ClockMonth, ClockDay, ClockDayOfWeek };

// The field now (the day of the week 1 Monday to 7 Sunday); 0 for another field.
int localClockField(int field);
