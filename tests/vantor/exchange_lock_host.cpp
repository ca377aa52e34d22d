// Loads the library with whatever VANTOR_EXCHANGE_LOCK its parent gave it
// and prints the exchange lock setting the load chose.
#include "vantor/core/exchange_lock.h"

#include <cstdio>

int main()
{
    std::puts(vantor::core::exchangeLockPerConnection() ? "connection" : "library");
    return 0;
}
