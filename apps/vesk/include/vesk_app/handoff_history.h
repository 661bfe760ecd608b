#pragma once
// The texts of the recent handoffs: a delivery row's two lines and a context package's detail.
// A count the daemon did not give reads "unavailable", never zero.

#include <QString>

#include "vesk_app/reply.h"
#include "vesk_app/reply_lists.h"

namespace vesk_app {

// "12/13/26, 3:45:12 PM  to an agent\n1 evidence reference · 1200 tokens  ·  0 left out"
QString delivery_line(const JsonArray& row);
// "Built …\nReferenced  3 entities, 1 screen\nCost     1200 tokens\n…\nPolicy   …\nID       …"
QString package_detail(const Reply& package);
// A reason something was left out, in words; an unknown reason comes back unchanged.
QString readable_omission(const QString& reason);

}  // namespace vesk_app
