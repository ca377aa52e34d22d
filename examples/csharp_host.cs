// A .NET host of libvantor and libmerrow: reads holding registers, Vorn soft
// elements and two batch lists, and exits 0 only when every step read what it
// should.
//
//   mcs -out:csharp_host.exe csharp_host.cs
//   mono csharp_host.exe [address, default 127.0.0.1] [port, default 1502: plcsim's]
//
// DllImport names the libraries "vantor" and "merrow", without prefix or
// suffix: Windows loads vantor.dll and merrow.dll (keep them beside the .exe,
// the first place it looks), mono on Linux loads libvantor.so and
// libmerrow.so from LD_LIBRARY_PATH or the system's library folders.
// Api.log goes beside the process's executable: the .exe on Windows, the
// mono binary under mono.
//
// Every call is __cdecl, on 32-bit Windows too. The plain names are C
// functions; the batch calls are C++ functions, bound by the names the
// compiler decorated them with, which differ by platform (see DecoratedNames).
using System;
using System.Net;
using System.Runtime.InteropServices;

// One entry of a Vorn batch list, as merrow.h declares it: three 32-bit ints.
[StructLayout(LayoutKind.Sequential)]
struct BatchRegInfo
{
    public int nType;  // batch type 0 to 15: Vorn element type 32 + nType
    public int nIndex; // added to that type's first Modbus address
    public int nValue; // receives the value

    public BatchRegInfo(int type, int index)
    {
        nType = type;
        nIndex = index;
        nValue = 0;
    }
}

static class Vantor
{
    const string Library = "vantor";

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpConnect(int nport, int port, uint ip); // ip in network byte order

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpSetDelay(int nport, int delay);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpClose(int nport);

    // The whole answer frame lands in recv, its length in recvLen.
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpfcn03(int nport, int unit, int start, int quantity, [In, Out] byte[] recv,
                                        out int recvLen);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpfcn05(int nport, int unit, int address, int quantity, int value,
                                        [In, Out] byte[] recv, out int recvLen);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int mbtcpLastError();

    // The sentence belongs to the library: take it as a pointer and copy it,
    // so that the marshaller does not free it.
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr mbtcpErrorText(int reason);

    public static string LastErrorText()
    {
        return Marshal.PtrToStringAnsi(mbtcpErrorText(mbtcpLastError()));
    }
}

static class Merrow
{
    const string Library = "merrow";

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Init_ETH(int nIpAddr, int nport, int nIpPort); // nIpAddr in network byte order

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Set_ETH_Delay(int nDelay, int nport);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Exit_ETH(int nport);

    // pValue is void*: one 16-bit word per register, one byte per bit.
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Vorn_Write_Soft_Elem(int nType, int nStart, int nCount, [In, Out] ushort[] pValue,
                                                  int nport);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Vorn_Read_Soft_Elem(int nType, int nStart, int nCount, [In, Out] ushort[] pValue,
                                                 int nport);

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int Vorn_Read_Soft_Elem(int nType, int nStart, int nCount, [In, Out] byte[] pValue,
                                                 int nport);
}

// The C++ calls under each platform's decorated names, listed from the
// built libraries (nm -D) and, for Windows, from the public headers compiled
// with clang --target=x86_64-pc-windows-msvc and i686-pc-windows-msvc
// (llvm-nm). BatchSetReadRegCfg's and BatchReadReg's recv is an int* that
// receives the answer byte by byte: a byte[] of the answer's length.
static class DecoratedNames
{
    public static class Itanium // Linux (g++ and clang)
    {
        [DllImport("vantor", EntryPoint = "_Z18BatchSetReadRegCfgiiiPtPi", CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchSetReadRegCfg(int nport, int bitCount, int registerCount, ushort[] addresses,
                                                    [In, Out] byte[] recv);

        [DllImport("vantor", EntryPoint = "_Z12BatchReadRegiiPi", CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchReadReg(int nport, int expectedLength, [In, Out] byte[] recv);

        [DllImport("merrow", EntryPoint = "_Z23VORN_Set_Batch_Reg_InfoP12BatchRegInfoii",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Set_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);

        [DllImport("merrow", EntryPoint = "_Z24VORN_Read_Batch_Reg_InfoP12BatchRegInfoii",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Read_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);
    }

    public static class Msvc64 // 64-bit Windows
    {
        [DllImport("vantor", EntryPoint = "?BatchSetReadRegCfg@@YAHHHHPEAGPEAH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchSetReadRegCfg(int nport, int bitCount, int registerCount, ushort[] addresses,
                                                    [In, Out] byte[] recv);

        [DllImport("vantor", EntryPoint = "?BatchReadReg@@YAHHHPEAH@Z", CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchReadReg(int nport, int expectedLength, [In, Out] byte[] recv);

        [DllImport("merrow", EntryPoint = "?VORN_Set_Batch_Reg_Info@@YAHPEAUBatchRegInfo@@HH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Set_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);

        [DllImport("merrow", EntryPoint = "?VORN_Read_Batch_Reg_Info@@YAHPEAUBatchRegInfo@@HH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Read_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);
    }

    public static class Msvc32 // 32-bit Windows
    {
        [DllImport("vantor", EntryPoint = "?BatchSetReadRegCfg@@YAHHHHPAGPAH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchSetReadRegCfg(int nport, int bitCount, int registerCount, ushort[] addresses,
                                                    [In, Out] byte[] recv);

        [DllImport("vantor", EntryPoint = "?BatchReadReg@@YAHHHPAH@Z", CallingConvention = CallingConvention.Cdecl)]
        public static extern int BatchReadReg(int nport, int expectedLength, [In, Out] byte[] recv);

        [DllImport("merrow", EntryPoint = "?VORN_Set_Batch_Reg_Info@@YAHPAUBatchRegInfo@@HH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Set_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);

        [DllImport("merrow", EntryPoint = "?VORN_Read_Batch_Reg_Info@@YAHPAUBatchRegInfo@@HH@Z",
                   CallingConvention = CallingConvention.Cdecl)]
        public static extern int VORN_Read_Batch_Reg_Info([In, Out] BatchRegInfo[] pInfo, int nCount, int nport);
    }
}

// The batch calls under the names of the platform the program runs on. A
// DllImport binds at the first call, so the other platforms' names are never
// looked up.
static class Batch
{
    enum Names { Itanium, Msvc64, Msvc32 }

    static readonly Names names = Environment.OSVersion.Platform != PlatformID.Win32NT ? Names.Itanium
                                  : IntPtr.Size == 8 ? Names.Msvc64
                                  : Names.Msvc32;

    public static string BatchNames()
    {
        return names.ToString();
    }

    public static int BatchSetReadRegCfg(int nport, int bitCount, int registerCount, ushort[] addresses, byte[] recv)
    {
        switch (names) {
        case Names.Msvc64:
            return DecoratedNames.Msvc64.BatchSetReadRegCfg(nport, bitCount, registerCount, addresses, recv);
        case Names.Msvc32:
            return DecoratedNames.Msvc32.BatchSetReadRegCfg(nport, bitCount, registerCount, addresses, recv);
        default:
            return DecoratedNames.Itanium.BatchSetReadRegCfg(nport, bitCount, registerCount, addresses, recv);
        }
    }

    public static int BatchReadReg(int nport, int expectedLength, byte[] recv)
    {
        switch (names) {
        case Names.Msvc64: return DecoratedNames.Msvc64.BatchReadReg(nport, expectedLength, recv);
        case Names.Msvc32: return DecoratedNames.Msvc32.BatchReadReg(nport, expectedLength, recv);
        default: return DecoratedNames.Itanium.BatchReadReg(nport, expectedLength, recv);
        }
    }

    public static int VORN_Set_Batch_Reg_Info(BatchRegInfo[] pInfo, int nCount, int nport)
    {
        switch (names) {
        case Names.Msvc64: return DecoratedNames.Msvc64.VORN_Set_Batch_Reg_Info(pInfo, nCount, nport);
        case Names.Msvc32: return DecoratedNames.Msvc32.VORN_Set_Batch_Reg_Info(pInfo, nCount, nport);
        default: return DecoratedNames.Itanium.VORN_Set_Batch_Reg_Info(pInfo, nCount, nport);
        }
    }

    public static int VORN_Read_Batch_Reg_Info(BatchRegInfo[] pInfo, int nCount, int nport)
    {
        switch (names) {
        case Names.Msvc64: return DecoratedNames.Msvc64.VORN_Read_Batch_Reg_Info(pInfo, nCount, nport);
        case Names.Msvc32: return DecoratedNames.Msvc32.VORN_Read_Batch_Reg_Info(pInfo, nCount, nport);
        default: return DecoratedNames.Itanium.VORN_Read_Batch_Reg_Info(pInfo, nCount, nport);
        }
    }
}

static class CSharpHost
{
    const int MerrowConnection = 0; // rows of the connection table
    const int VantorConnection = 1;
    static int failures = 0;

    // Prints what a step read; a step that did not read what it should is
    // counted, with the calling thread's last reason from libvantor.
    static void Report(bool ok, string what)
    {
        if (ok) {
            Console.WriteLine(what);
        } else {
            ++failures;
            Console.Error.WriteLine("FAILED: {0} (last reason: {1})", what, Vantor.LastErrorText());
        }
    }

    // A register of an answer: two bytes, high byte first.
    static int RegisterAt(byte[] answer, int offset)
    {
        return answer[offset] << 8 | answer[offset + 1];
    }

    static int Main(string[] args)
    {
        string address = args.Length > 0 ? args[0] : "127.0.0.1";
        int port = args.Length > 1 ? int.Parse(args[1]) : 1502;
        // The address as inet_addr gives it: its four bytes in network order, as they lie in memory.
        uint ip = BitConverter.ToUInt32(IPAddress.Parse(address).GetAddressBytes(), 0);

        Console.WriteLine("batch calls bound by their {0} names", Batch.BatchNames());

        // Merrow: the link, and Vorn registers 100 and 101 (element type 40) written and read back.
        Merrow.Set_ETH_Delay(20000, MerrowConnection); // wait up to 20 ms per read of an answer
        if (Merrow.Init_ETH(unchecked((int)ip), MerrowConnection, port) == 0) {
            Console.Error.WriteLine("cannot connect to {0}:{1}: {2}", address, port, Vantor.LastErrorText());
            return 1;
        }
        ushort[] words = {1234, 5678};
        ushort[] wordsBack = new ushort[2];
        bool written = Merrow.Vorn_Write_Soft_Elem(40, 100, 2, words, MerrowConnection) != 0;
        bool read = Merrow.Vorn_Read_Soft_Elem(40, 100, 2, wordsBack, MerrowConnection) != 0;
        Report(written && read && wordsBack[0] == 1234 && wordsBack[1] == 5678,
               String.Format("Vorn registers 100-101 written and read back: {0} {1}", wordsBack[0], wordsBack[1]));

        // Vantor on a connection of its own: the same registers with function 3, then coil 11 on with function 5.
        Vantor.mbtcpSetDelay(VantorConnection, 20000);
        if (Vantor.mbtcpConnect(VantorConnection, port, ip) == 0) {
            Console.Error.WriteLine("cannot connect to {0}:{1}: {2}", address, port, Vantor.LastErrorText());
            Merrow.Exit_ETH(MerrowConnection);
            return 1;
        }
        byte[] answer = new byte[64];
        int received;
        read = Vantor.mbtcpfcn03(VantorConnection, 1, 100, 2, answer, out received) != 0;
        Report(read && received == 13 && RegisterAt(answer, 9) == 1234 && RegisterAt(answer, 11) == 5678,
               String.Format("holding registers 100-101 (function 3, {0}-byte answer): {1} {2}", received,
                             RegisterAt(answer, 9), RegisterAt(answer, 11)));

        written = Vantor.mbtcpfcn05(VantorConnection, 1, 11, 1, 1, answer, out received) != 0;
        byte[] bits = {9, 9, 9};
        read = Merrow.Vorn_Read_Soft_Elem(35, 10, 3, bits, MerrowConnection) != 0;
        Report(written && read && bits[0] == 0 && bits[1] == 1 && bits[2] == 0,
               String.Format("coil 11 on, Vorn bits 10-12 read: {0} {1} {2}", bits[0], bits[1], bits[2]));

        // Vantor's batch list: registers 100 and 101, no bits. The answer holds 14 bytes, then the registers.
        ushort[] addresses = {100, 101};
        byte[] batchAnswer = new byte[14 + 2 * addresses.Length];
        bool defined = Batch.BatchSetReadRegCfg(VantorConnection, 0, addresses.Length, addresses, batchAnswer) != 0 &&
                       batchAnswer[7] == 0x60 && RegisterAt(batchAnswer, 14) == 1234 &&
                       RegisterAt(batchAnswer, 16) == 5678;
        Array.Clear(batchAnswer, 0, batchAnswer.Length);
        read = Batch.BatchReadReg(VantorConnection, batchAnswer.Length, batchAnswer) != 0 && batchAnswer[7] == 0x61;
        Report(defined && read && RegisterAt(batchAnswer, 14) == 1234 && RegisterAt(batchAnswer, 16) == 5678,
               String.Format("Vantor batch list, registers 100-101 read again: {0} {1}", RegisterAt(batchAnswer, 14),
                             RegisterAt(batchAnswer, 16)));

        // Merrow's batch list: coil 11 (batch type 3, element type 35), register 101 (type 8, element type 40)
        // and registers 100-101 as one 32-bit value, low half first (type 13, element type 45).
        BatchRegInfo[] list = {new BatchRegInfo(3, 11), new BatchRegInfo(8, 101), new BatchRegInfo(13, 100)};
        defined = Batch.VORN_Set_Batch_Reg_Info(list, list.Length, MerrowConnection) == list.Length;
        for (int i = 0; i < list.Length; ++i)
            list[i].nValue = -1;
        read = Batch.VORN_Read_Batch_Reg_Info(list, list.Length, MerrowConnection) == list.Length;
        Report(defined && read && list[0].nValue == 1 && list[1].nValue == 5678 &&
                   list[2].nValue == 5678 * 65536 + 1234,
               String.Format("Vorn batch list read again: coil 11: {0}, register 101: {1}, registers 100-101: {2}",
                             list[0].nValue, list[1].nValue, list[2].nValue));

        Vantor.mbtcpClose(VantorConnection);
        Merrow.Exit_ETH(MerrowConnection);
        return failures == 0 ? 0 : 1;
    }
}
