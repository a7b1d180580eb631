/*
 * Holds the table that the install run searches from first row to last, comparing each date as
 * text with today's. A date must therefore keep the exact mm-dd-yyyy form, zeros included, to
 * match.
 */
#include "board/greeting_schedule.h"

namespace yg {

// The cycle restarts at greet1 on 11-29, 12-06, 12-13 and 12-20, so the 27th row ends on greet6.
// Fewer rows than the stated size would still compile and leave empty ones at the end.
const std::array<GreetingDay, 27> kGreetingSchedule{
    GreetingDay{"11-29-1992", "greet1.ans "}, GreetingDay{"11-30-1992", "greet2.ans "},
    GreetingDay{"12-01-1992", "greet3.ans "}, GreetingDay{"12-02-1992", "greet4.ans "},
    GreetingDay{"12-03-1992", "greet5.ans "}, GreetingDay{"12-04-1992", "greet6.ans "},
    GreetingDay{"12-05-1992", "greet7.ans "}, GreetingDay{"12-06-1992", "greet1.ans "},
    GreetingDay{"12-07-1992", "greet2.ans "}, GreetingDay{"12-08-1992", "greet3.ans "},
    GreetingDay{"12-09-1992", "greet4.ans "}, GreetingDay{"12-10-1992", "greet5.ans "},
    GreetingDay{"12-11-1992", "greet6.ans "}, GreetingDay{"12-12-1992", "greet7.ans "},
    GreetingDay{"12-13-1992", "greet1.ans "}, GreetingDay{"12-14-1992", "greet2.ans "},
    GreetingDay{"12-15-1992", "greet3.ans "}, GreetingDay{"12-16-1992", "greet4.ans "},
    GreetingDay{"12-17-1992", "greet5.ans "}, GreetingDay{"12-18-1992", "greet6.ans "},
    GreetingDay{"12-19-1992", "greet7.ans "}, GreetingDay{"12-20-1992", "greet1.ans "},
    GreetingDay{"12-21-1992", "greet2.ans "}, GreetingDay{"12-22-1992", "greet3.ans "},
    GreetingDay{"12-23-1992", "greet4.ans "}, GreetingDay{"12-24-1992", "greet5.ans "},
    GreetingDay{"12-25-1992", "greet6.ans "},
};

}  // namespace yg
