/*
 * Pins the binary form of the ticket tables: sizes, versions, member offsets and operation
 * numbers. Code built against another layout would read the wrong member. The offsets hold for
 * 8-byte pointers. AllNull checks the reserved words, and Get is not called but gives one slot an
 * address that can be recognised.
 */
#include "ticket/STicket.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
template <size_t N>
bool AllNull(void* const (&words)[N])
{
    for (void* w : words)
        if (w != nullptr)
            return false;
    return true;
}

bool Get(HSTICKET, KEY, PARAM_TYPE, void*, int)
{
    return true;
}
} // namespace

TEST(TicketTables, AccessTableLayoutIsFixed)
{
    // Only one argument is not null, so finding it in pfnSGetParameter also checks the order of
    // the constructor's arguments.
    const STICKET_ACCESS table(nullptr, &Get, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    EXPECT_EQ(table.size, sizeof(STICKET_ACCESS));
    EXPECT_EQ(table.version, 2);
    EXPECT_EQ(table.pfnSGetParameter, &Get);
    EXPECT_TRUE(AllNull(table.pGetReserved));
    EXPECT_TRUE(AllNull(table.pSetReserved));
    EXPECT_TRUE(AllNull(table.pAdmReserved));

    // Header, then the get, set and admin groups, each closed by its
    // reserved words.
    EXPECT_EQ(offsetof(STICKET_ACCESS, hSTicket), 16u);
    EXPECT_EQ(offsetof(STICKET_ACCESS, pfnSGetParameter), 24u);
    // The 160 bytes from 48 to 208 are 20 reserved pointers. A function added to the get group has
    // to take one of them, or the members behind it move.
    EXPECT_EQ(offsetof(STICKET_ACCESS, pGetReserved), 48u);
    EXPECT_EQ(offsetof(STICKET_ACCESS, pfnSSetParameter), 208u);
    EXPECT_EQ(offsetof(STICKET_ACCESS, pfnSLock), 240u);
    EXPECT_EQ(offsetof(STICKET_ACCESS, pfnSEnDisNotification), 408u);
    EXPECT_EQ(offsetof(STICKET_ACCESS, pAdmReserved), 424u);
    EXPECT_EQ(sizeof(STICKET_ACCESS), 576u);
}

TEST(TicketTables, NotificationAndInstanceTablesCarryTheirSizeAndVersion)
{
    const STICKET_NOTIFICATION notification(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(notification.size, sizeof(STICKET_NOTIFICATION));
    EXPECT_EQ(notification.version, 1);
    EXPECT_TRUE(AllNull(notification.pSetReserved));
    EXPECT_EQ(offsetof(STICKET_NOTIFICATION, pfnSOperation), 40u);
    EXPECT_EQ(sizeof(STICKET_NOTIFICATION), 208u);

    EXPECT_EQ(hSTicketInstance, &STicketInstance);
    EXPECT_EQ(STicketInstance.size, sizeof(STICKET_INSTANCE));
    EXPECT_EQ(STicketInstance.version, 1);
    EXPECT_EQ(STicketInstance.implevel, 4u);
    EXPECT_EQ(STicketInstance.pfnCreate, &STICKET::Create);
    EXPECT_EQ(STicketInstance.pfnDestroy, &STICKET::Destroy);
    EXPECT_TRUE(AllNull(STicketInstance.pReserved));
    EXPECT_EQ(offsetof(STICKET_INSTANCE, implevel), 32u);

    // Callers pass an operation by its number, so renumbering one would make existing calls ask
    // for something else.
    EXPECT_EQ(STICKET_OP_FLUSH, 0);
    EXPECT_EQ(STICKET_OP_WHOAMI2, 11);
    EXPECT_EQ(STICKET_OP_GETINSTANCE, 12);
    EXPECT_EQ(STICKET_OP_SETMULTIPAR, 98);
    EXPECT_EQ(STICKET_OP_NOP, 99);
}
