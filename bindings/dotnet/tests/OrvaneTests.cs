// Tests of Orvane.Net against the built library: the cases of the Python
// binding's suite. Run with mono:
//   OrvaneTests.exe FIXTURE_DIR SCRATCH_DIR [LOADED_LIBRARY_FILE]
// The third argument names the file (as /proc/self/maps shows it) that must
// have been loaded: CTest runs the suite once with only libOrvane.so on the
// search path and once with only libOrvane.so.0.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;
using Orvane;

static class OrvaneTests
{
    static readonly List<string> Failures = new List<string>();
    static string currentTest;
    static string fixtures, scratch;

    static string Monitor { get { return Path.Combine(fixtures, "studio-monitor.xml"); } }

    static readonly byte[] MonitorSettings = Bytes("volume=7\r\nlabel=Caf", 0xE9, " & bar\r\nnote=line one\r\nline two\r\nvolume=9");
    const string MonitorStudio = "frequency=44100\r\n\r\n[tuning-cp] :\r\nlevel=-2\r\neq=3,1,0\r\n\r\n" +
                                 "[tuning-vlldp] :\r\nbands=[lo:1][hi:-1]";
    const string MonitorNight = "frequency=44100\r\n\r\n[tuning-cp] :\r\nlevel=-8\r\ntrim=";

    static int Main(string[] arguments)
    {
        fixtures = arguments[0];
        scratch = arguments[1];
        if (Directory.Exists(scratch)) Directory.Delete(scratch, true);
        Directory.CreateDirectory(scratch);

        var tests = new List<KeyValuePair<string, Action>>
        {
            Test("the assembly's version is the project's", AssemblyVersion),
            Test("every query on a document", EveryQuery),
            Test("exact bytes and U+FFFD", ExactBytes),
            Test("non-ASCII paths", NonAsciiPaths),
            Test("files that do not open", FilesThatDoNotOpen),
            Test("queries that give nothing", QueriesThatGiveNothing),
            Test("settings shapes", SettingsShapes),
            Test("header queries", HeaderQueries),
            Test("disposed documents", DisposedDocuments),
            Test("dispose during a call", DisposeDuringACall),
            Test("argument checks", ArgumentChecks),
            Test("8 threads mixing tuning queries and constant lookups", Threads),
        };
        if (arguments.Length > 2) tests.Add(Test("the library loaded", () => LoadedLibrary(arguments[2])));
        foreach (var test in tests)
        {
            currentTest = test.Key;
            try { test.Value(); }
            catch (Exception error) { Fail("threw " + error); }
        }
        foreach (string failure in Failures) Console.Error.WriteLine("FAILED " + failure);
        Console.WriteLine("{0} tests, {1} failures", tests.Count, Failures.Count);
        return Failures.Count == 0 ? 0 : 1;
    }

    static KeyValuePair<string, Action> Test(string name, Action body) { return new KeyValuePair<string, Action>(name, body); }

    static void Fail(string message) { lock (Failures) Failures.Add(currentTest + ": " + message); }

    static void Equal<T>(T expected, T actual, string what)
    {
        if (!EqualityComparer<T>.Default.Equals(expected, actual)) Fail(what + ": expected " + Show(expected) + ", got " + Show(actual));
    }

    static void EqualBytes(byte[] expected, byte[] actual, string what)
    {
        if (actual == null || !expected.SequenceEqual(actual)) Fail(what + ": expected " + Show(expected) + ", got " + Show(actual));
    }

    static void EqualEntries(IEnumerable<KeyValuePair<string, string>> expected,
                             IEnumerable<KeyValuePair<string, string>> actual, string what)
    {
        if (!expected.SequenceEqual(actual))
            Fail(what + ": expected " + string.Join(", ", expected) + ", got " + string.Join(", ", actual));
    }

    static void Throws<TException>(Action call, string what, string messagePart = null) where TException : Exception
    {
        try
        {
            call();
            Fail(what + ": nothing thrown");
        }
        catch (TException error)
        {
            if (messagePart != null && error.Message.IndexOf(messagePart, StringComparison.Ordinal) < 0)
                Fail(what + ": message '" + error.Message + "' lacks '" + messagePart + "'");
        }
    }

    static string Show(object value)
    {
        if (value == null) return "null";
        var bytes = value as byte[];
        if (bytes != null) return BitConverter.ToString(bytes);
        return "'" + value.ToString().Replace("\r", "\\r").Replace("\n", "\\n") + "'";
    }

    static byte[] Bytes(params object[] parts)
    {
        var bytes = new List<byte>();
        foreach (object part in parts)
        {
            if (part is string) bytes.AddRange(Encoding.UTF8.GetBytes((string)part));
            else bytes.Add(Convert.ToByte(part));
        }
        return bytes.ToArray();
    }

    static KeyValuePair<string, string> Entry(string name, string value) { return new KeyValuePair<string, string>(name, value); }

    static string Device(string body) { return "<device_data>" + body + "</device_data>"; }

    static string Write(string name, string text)
    {
        string path = Path.Combine(scratch, name);
        File.WriteAllText(path, text, new UTF8Encoding(false));
        return path;
    }

    static void AssemblyVersion()
    {
        var version = (System.Reflection.AssemblyInformationalVersionAttribute)Attribute.GetCustomAttribute(
            typeof(TuningDocument).Assembly, typeof(System.Reflection.AssemblyInformationalVersionAttribute));
        Equal(Environment.GetEnvironmentVariable("ORVANE_VERSION"), version == null ? null : version.InformationalVersion,
              "AssemblyInformationalVersion");
    }

    static void EveryQuery()
    {
        using (var document = TuningDocument.Open(Monitor))
        {
            EqualBytes(MonitorSettings, document.SettingsBytes(), "SettingsBytes");
            Equal(Encoding.UTF8.GetString(MonitorSettings), document.SettingsText(), "SettingsText");
            // The note's own CR LF stays in its value; a repeated name is kept.
            EqualEntries(new[] { Entry("volume", "7"), Entry("label", "Caf\uFFFD & bar"),
                                 Entry("note", "line one\r\nline two"), Entry("volume", "9") },
                         document.Settings(), "Settings");

            var tuning = document.Tuning("monitor", "mixing");
            Equal(MonitorStudio, tuning.Text, "Text");
            Equal("44100", tuning.Frequency, "Frequency");
            Equal(2, tuning.Sections.Count, "section count");
            Equal("tuning-cp", tuning.Sections[0].Key, "first section");
            EqualEntries(new[] { Entry("level", "-2"), Entry("eq", "3,1,0") }, tuning.Sections[0].Value, "tuning-cp");
            Equal("tuning-vlldp", tuning.Sections[1].Key, "second section");
            EqualEntries(new[] { Entry("bands", "[lo:1][hi:-1]") }, tuning.Sections[1].Value, "tuning-vlldp");
            EqualBytes(Encoding.ASCII.GetBytes(MonitorStudio), document.TuningBytes("monitor", "mixing"), "TuningBytes");

            var night = document.Tuning("monitor", "mixing", mode: "night", brand: "S\u00f8rvik");
            Equal(MonitorNight, night.Text, "night Text");
            Equal(1, night.Sections.Count, "night section count");
            EqualEntries(new[] { Entry("level", "-8"), Entry("trim", "") }, night.Sections[0].Value, "night tuning-cp");
        }
        Equal("44100", TuningDocument.Constant("frequency"), "Constant frequency");
        EqualBytes(Bytes("3,1,0"), TuningDocument.ConstantBytes("bright"), "ConstantBytes bright");
        Equal("", TuningDocument.Constant("quiet"), "an empty constant");
        Equal(null, TuningDocument.Constant("Frequency"), "names are case-sensitive");
        Equal(null, TuningDocument.ConstantBytes("missing"), "a missing constant");
        Equal("4.0", TuningDocument.FormatVersion(Monitor), "FormatVersion");
        var brandModel = TuningDocument.BrandAndModel(Monitor);
        Equal("S\u00f8rvik", brandModel.Brand, "Brand");
        Equal("M-5", brandModel.Model, "Model");
    }

    static void ExactBytes()
    {
        // The second endpoint's model holds the byte E9 alone: the string has
        // U+FFFD in its place, the bytes are exact.
        using (var document = TuningDocument.Open(Monitor))
        {
            EqualBytes(Bytes("volume=7\r\nlabel=Caf", 0xE9, " & bar"), document.SettingsBytes().Take(26).ToArray(),
                       "SettingsBytes");
            Equal("Caf\uFFFD & bar", document.Settings()[1].Value, "the label decoded");
        }
        string second = Write("second.xml", Device("<endpoint brand='x'/>"));
        File.WriteAllBytes(second, Bytes("<device_data><endpoint brand='B", 0xE9, "' model='", 0xC3, 0xA9, "'/></device_data>"));
        var brandModel = TuningDocument.BrandAndModel(second);
        Equal("B\uFFFD", brandModel.Brand, "a brand that is not UTF-8");
        Equal("\u00e9", brandModel.Model, "a model that is");
    }

    static void NonAsciiPaths()
    {
        string folder = Path.Combine(scratch, "h\u00f6rer \u00e9t\u00e9 \u97f3");
        Directory.CreateDirectory(folder);
        string path = Path.Combine(folder, "\u00fc\u00f1\u00ee-\U0001f50a.xml");
        File.Copy(Monitor, path);
        using (var document = TuningDocument.Open(path))
            EqualBytes(MonitorSettings, document.SettingsBytes(), "SettingsBytes");
        Equal("4.0", TuningDocument.FormatVersion(path), "FormatVersion");
        Equal("M-5", TuningDocument.BrandAndModel(path).Model, "Model");
    }

    static void FilesThatDoNotOpen()
    {
        Directory.CreateDirectory(Path.Combine(scratch, "directory"));
        var cases = new[] {
            Tuple.Create("missing", (string)null),
            Tuple.Create("directory", (string)null),
            Tuple.Create("empty", ""),
            Tuple.Create("broken", "<device_data><setting></setting></device_dta>"),
            Tuple.Create("not markup", "just words"),
        };
        foreach (var c in cases)
        {
            string path = c.Item2 == null ? Path.Combine(scratch, c.Item1) : Write(c.Item1, c.Item2);
            Throws<OrvaneException>(() => TuningDocument.Open(path), c.Item1, "cannot open tuning file");
            Equal(null, TuningDocument.FormatVersion(path), c.Item1 + ": FormatVersion");
            var brandModel = TuningDocument.BrandAndModel(path);
            Equal(null, brandModel.Brand, c.Item1 + ": Brand");
            Equal(null, brandModel.Model, c.Item1 + ": Model");
        }
    }

    static void QueriesThatGiveNothing()
    {
        const string anyEndpoint = "<constant><r fs_48000='1'/></constant><endpoint type='speaker' operating_mode='' brand='' model=''>";
        var cases = new[] {
            Tuple.Create("another root", "<other><setting><a value='1'/></setting></other>", true, "root"),
            Tuple.Create("no setting element", Device("<xml_version value='1'/>"), true, "no \"setting\""),
            Tuple.Create("a setting without value", Device("<setting><a other='1'/></setting>"), true, "\"value\""),
            Tuple.Create("another root", "<other><endpoint type='speaker'><profile type='music'/></endpoint></other>", false, "match"),
            Tuple.Create("no such profile", Device(anyEndpoint + "<profile type='movie'/></endpoint>"), false, "match"),
            Tuple.Create("a preset naming nothing", Device(anyEndpoint + "<profile type='music'><tuning-cp><eq preset='nowhere'/>" +
                                                            "</tuning-cp></profile></endpoint>"), false, "missing constant"),
        };
        foreach (var c in cases)
        {
            using (var document = TuningDocument.Open(Write("query.xml", c.Item2)))
            {
                if (c.Item3) Throws<OrvaneException>(() => document.Settings(), c.Item1, c.Item4);
                else Throws<OrvaneException>(() => document.Tuning("speaker", "music"), c.Item1, c.Item4);
            }
        }
    }

    static void SettingsShapes()
    {
        using (var document = TuningDocument.Open(Write("empty.xml", Device("<setting/>"))))
        {
            Equal(0, document.Settings().Count, "no settings");
            Equal(0, document.SettingsBytes().Length, "the empty text");
        }
        using (var document = TuningDocument.Open(Write("eq.xml", Device("<setting><a value='x=y'/></setting>"))))
            EqualEntries(new[] { Entry("a", "x=y") }, document.Settings(), "a value holding =");
    }

    static void HeaderQueries()
    {
        string longVersion = "9." + new string('7', 6000), longModel = new string('m', 5000), longBrand = new string('b', 4096);
        var cases = new[] {
            Tuple.Create("plain", Device("<xml_version value='1.0'/><endpoint brand='B' model='M'/>"), "1.0", "B", "M"),
            Tuple.Create("empty values", Device("<xml_version value=''/><endpoint brand='' model=''/>"), "", "", ""),
            Tuple.Create("missing", Device("<endpoint model='M'/>"), (string)null, (string)null, (string)null),
            Tuple.Create("brand only", Device("<xml_version/><endpoint brand='B'/>"), (string)null, "B", (string)null),
            Tuple.Create("another root", "<other><xml_version value='1'/><endpoint brand='B' model='M'/></other>",
                         (string)null, (string)null, (string)null),
            // Longer than the first buffer: asked again with room for the file.
            Tuple.Create("long", Device("<xml_version value='" + longVersion + "'/><endpoint brand='B' model='" + longModel + "'/>"),
                         longVersion, "B", longModel),
            Tuple.Create("long, no model", Device("<endpoint brand='" + longBrand + "'/>"), (string)null, longBrand, (string)null),
        };
        foreach (var c in cases)
        {
            string path = Write("header.xml", c.Item2);
            Equal(c.Item3, TuningDocument.FormatVersion(path), c.Item1 + ": FormatVersion");
            var brandModel = TuningDocument.BrandAndModel(path);
            Equal(c.Item4, brandModel.Brand, c.Item1 + ": Brand");
            Equal(c.Item5, brandModel.Model, c.Item1 + ": Model");
        }
    }

    static void DisposedDocuments()
    {
        var document = TuningDocument.Open(Monitor);
        document.Dispose();
        document.Dispose();
        Throws<ObjectDisposedException>(() => document.Settings(), "Settings");
        Throws<ObjectDisposedException>(() => document.SettingsText(), "SettingsText");
        Throws<ObjectDisposedException>(() => document.SettingsBytes(), "SettingsBytes");
        Throws<ObjectDisposedException>(() => document.Tuning("monitor", "mixing"), "Tuning");
        Throws<ObjectDisposedException>(() => document.TuningBytes("monitor", "mixing"), "TuningBytes");
    }

    static void DisposeDuringACall()
    {
        // A large settings text keeps ParseSettings busy while another thread
        // disposes: the handle stays open until the call returns.
        var body = new StringBuilder("<setting>");
        for (int i = 0; i < 200000; i++) body.Append("<s").Append(i).Append(" value='").Append(i).Append("'/>");
        var document = TuningDocument.Open(Write("big.xml", Device(body.Append("</setting>").ToString())));
        string result = null;
        var reader = new Thread(() =>
        {
            try { result = document.Settings().Count.ToString(); }
            catch (ObjectDisposedException) { result = "disposed first"; }
        });
        reader.Start();
        document.Dispose();
        reader.Join();
        if (result != "200000" && result != "disposed first") Fail("the reader got " + Show(result));
    }

    static void ArgumentChecks()
    {
        using (var document = TuningDocument.Open(Monitor))
        {
            Throws<ArgumentException>(() => document.Tuning("mon\0itor", "mixing"), "a NUL in the type", "NUL");
            Throws<ArgumentException>(() => document.TuningBytes("monitor", "mixing", model: "M\0"), "a NUL in the model", "NUL");
            Throws<ArgumentNullException>(() => document.Tuning(null, "mixing"), "a null type");
            Throws<ArgumentNullException>(() => document.Tuning("monitor", "mixing", brand: null), "a null brand");
        }
        Throws<ArgumentException>(() => TuningDocument.Open(Monitor + "\0.txt"), "a NUL in a path", "NUL");
        Throws<ArgumentException>(() => TuningDocument.FormatVersion(Monitor + "\0.txt"), "a NUL in a path", "NUL");
        Throws<ArgumentException>(() => TuningDocument.BrandAndModel(Monitor + "\0.txt"), "a NUL in a path", "NUL");
        Throws<ArgumentException>(() => TuningDocument.Constant("frequency\0"), "a NUL in a name", "NUL");
        Throws<ArgumentNullException>(() => TuningDocument.Open(null), "a null path");
        Throws<ArgumentNullException>(() => TuningDocument.ConstantBytes(null), "a null name");
    }

    static void Threads()
    {
        // Two documents whose constants differ: without the lock, one thread's
        // tuning query rewrites the table while another reads it, giving
        // frequencies from the wrong document and torn constant values.
        var documents = new TuningDocument[2];
        var expected = new string[2];
        var pads = new string[2];
        for (int index = 0; index < 2; index++)
        {
            string pad = new string((char)('a' + index), 20000);
            documents[index] = TuningDocument.Open(Write("thread" + index + ".xml", Device(
                "<constant><rate fs_48000='" + (48000 + index) + "'/><pad target='" + pad + "'/></constant>" +
                "<endpoint type='speaker' operating_mode='' brand='' model=''><profile type='music'>" +
                "<tuning-cp><level value='" + index + "'/><eq preset='pad'/></tuning-cp></profile></endpoint>")));
            expected[index] = "frequency=" + (48000 + index) + "\r\n\r\n[tuning-cp] :\r\nlevel=" + index + "\r\neq=" + pad;
            pads[index] = pad;
        }
        var threads = new List<Thread>();
        for (int number = 0; number < 8; number++)
        {
            int thread = number;
            threads.Add(new Thread(() =>
            {
                try
                {
                    for (int step = 0; step < 300; step++)
                    {
                        int which = (thread + step) % 2;
                        if (documents[which].Tuning("speaker", "music").Text != expected[which])
                            Fail("a wrong tuning text from document " + which);
                        string pad = TuningDocument.Constant("pad");
                        if (pad != pads[0] && pad != pads[1]) Fail("a torn pad constant");
                        string frequency = TuningDocument.Constant("frequency");
                        if (frequency != "48000" && frequency != "48001") Fail("frequency " + Show(frequency));
                    }
                }
                catch (Exception error) { Fail("thread " + thread + " threw " + error); }
            }));
        }
        foreach (var thread in threads) thread.Start();
        foreach (var thread in threads) thread.Join();
        foreach (var document in documents) document.Dispose();
    }

    static void LoadedLibrary(string expected)
    {
        TuningDocument.Constant("frequency");
        var loaded = File.ReadAllLines("/proc/self/maps").Where(line => line.Contains("libOrvane"))
                         .Select(line => line.Substring(line.IndexOf('/'))).Distinct().ToList();
        Equal(expected, string.Join(" ", loaded), "the Orvane library mapped into the process");
    }
}
