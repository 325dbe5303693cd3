#pragma once

// The tracking rows an operator asks about: every row still pending in either direction (leaving out those older
// than the direction's track date, which the passes leave alone by design), with what the event state remembers of
// its failures. kovragw-ctl events and the events window show the same list.

#include "engine/delivery/eventstate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kgw {

enum class EventState { Pending, Failing, Parked };
QString eventStateName(EventState state); // "pending", "failing", "parked"

struct EventRow {
    Direction direction = Direction::Kovra;
    qint64 trackId = 0;
    QString labOrderNumber;
    EventState state = EventState::Pending;
    int attempts = 0;
    QString lastError;
    QDateTime lastFailure; // invalid when the row never failed
};

struct EventList {
    QList<EventRow> rows;        // Kovra rows first, then gateway rows, each in lab_lis_track_id order
    QStringList problems;        // a tracking table that could not be read: that direction shows its failing rows only
    QList<Direction> unreadable; // the directions those problems belong to
};

EventList ListEvents();

} // namespace kgw
