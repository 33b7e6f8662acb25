#pragma once
// A synthetic universal working file for the drug-timeline benchmark: the
// dashboard's columns, `patients` patients on six drugs with `deliveries`
// records in all (5,000 and 150,000 by default, an analyst's file), the
// same sheet for the same arguments on every machine.

#include <cstddef>
#include <string>

namespace orva::bench {

inline constexpr std::size_t kTimelinePatients = 5'000;
inline constexpr std::size_t kTimelineDeliveries = 150'000;

// Writes one sheet with a header row: id, id_oper, code (texts PZ00001...),
// ddn, sex, drug_id (six numeric ids), dos (date cells), mg, pdd, hospital and
// Single Delivery. Every patient gets deliveries / patients records (the
// first ones one more, so the total is exact) in one to three courses of a
// drug each, about every 28 days, some courses overlapping, with breaks longer
// than the default gap and changes of dose. Throws std::runtime_error when
// the file cannot be written.
void generate_timeline_workbook(const std::string& path, std::size_t patients = kTimelinePatients,
                                std::size_t deliveries = kTimelineDeliveries);

}  // namespace orva::bench
