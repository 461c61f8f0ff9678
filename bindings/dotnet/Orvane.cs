// Orvane.Net: reads device tuning files through the native Orvane library
// (Orvane.dll on Windows, libOrvane.so or libOrvane.so.0 on Linux).
// C# 7 with unsafe code (mcs -unsafe; the .NET SDK's AllowUnsafeBlocks). The
// assembly's attributes are compiled in with ORVANE_ASSEMBLY_INFO defined,
// as the mcs build does; the .NET SDK generates its own.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;

#if ORVANE_ASSEMBLY_INFO
[assembly: AssemblyTitle("Orvane.Net")]
[assembly: AssemblyDescription("Reads device tuning files through the Orvane library")]
[assembly: AssemblyVersion("0.1.0.0")]
[assembly: AssemblyInformationalVersion("0.1.0")]
#endif

namespace Orvane
{
    /// <summary>A file did not open, or a query on an open document gave nothing.</summary>
    public sealed class OrvaneException : Exception
    {
        /// <summary>An exception with the given message.</summary>
        public OrvaneException(string message) : base(message) { }
    }

    /// <summary>The brand and model of a file's first endpoint; either may be null.</summary>
    public sealed class BrandModel
    {
        /// <summary>A brand and a model, either of them null.</summary>
        public BrandModel(string brand, string model) { Brand = brand; Model = model; }
        /// <summary>The "brand" attribute, or null.</summary>
        public string Brand { get; }
        /// <summary>The "model" attribute, or null.</summary>
        public string Model { get; }
    }

    /// <summary>The tuning of one endpoint and profile.</summary>
    public sealed class TuningResult
    {
        internal TuningResult(string frequency,
                              IReadOnlyList<KeyValuePair<string, IReadOnlyList<KeyValuePair<string, string>>>> sections,
                              string text)
        {
            Frequency = frequency;
            Sections = sections;
            Text = text;
        }

        /// <summary>The value of the "frequency" line.</summary>
        public string Frequency { get; }

        /// <summary>Each section ("tuning-cp", "tuning-vlldp") with its entries, in document
        /// order; a section the profile lacks is absent.</summary>
        public IReadOnlyList<KeyValuePair<string, IReadOnlyList<KeyValuePair<string, string>>>> Sections { get; }

        /// <summary>The library's whole answer, lines separated by CR LF.</summary>
        public string Text { get; }
    }

    /// <summary>
    /// An open tuning file, and the queries that take a path or a name.
    /// Texts are decoded as UTF-8 (a byte that is not UTF-8 becomes U+FFFD); the
    /// ...Bytes methods give the exact bytes. Paths, selectors and names are passed
    /// as UTF-8. Tuning queries and constant lookups share one process-wide lock,
    /// so any thread may call them; other code in the process that calls the
    /// library directly does not take it.
    /// </summary>
    public sealed class TuningDocument : IDisposable
    {
        // The header queries' first buffer; a value that does not fit is asked
        // for again with room for the whole file.
        const int HeaderBufferSize = 4096;

        // ParseTuningData rewrites the process-wide constant table, which
        // GetXmlConstantValue reads: both run under this lock, and a constant is
        // copied out before it is released.
        static readonly object ConstantTableLock = new object();

        readonly DocumentHandle handle;

        TuningDocument(DocumentHandle handle) { this.handle = handle; }

        /// <summary>Opens and reads the file. Throws OrvaneException when it does not open.</summary>
        public static TuningDocument Open(string path)
        {
            var handle = Native.OpenTuningFile(Encode(path, nameof(path)));
            if (handle.IsInvalid)
            {
                handle.Dispose();
                throw new OrvaneException("cannot open tuning file '" + path + "': the path is not well-formed " +
                    "UTF-8, the file is missing, unreadable, a directory or 4 GiB or larger, its text is not a " +
                    "well-formed document, or memory ran out");
            }
            return new TuningDocument(handle);
        }

        /// <summary>Closes the document; a call still running on another thread finishes
        /// first. Calling it again does nothing.</summary>
        public void Dispose() { handle.Dispose(); }

        /// <summary>The settings as the library gives them: "name=value" lines, CR LF between them.</summary>
        public byte[] SettingsBytes()
        {
            CheckOpen();
            var text = Native.ParseSettings(handle);
            if (text == IntPtr.Zero)
                throw new OrvaneException("no settings: the root is not \"device_data\", it has no \"setting\" " +
                    "element, a setting has no \"value\" attribute, or memory ran out");
            return TakeText(text);
        }

        /// <summary>The settings text, decoded.</summary>
        public string SettingsText() { return Decode(SettingsBytes()); }

        /// <summary>The settings in document order, a repeated name as often as it appears.
        /// A line without "=" continues the value before it (a value may hold a CR LF).</summary>
        public IReadOnlyList<KeyValuePair<string, string>> Settings()
        {
            var settings = new List<KeyValuePair<string, string>>();
            string text = SettingsText();
            if (text.Length == 0) return settings;
            foreach (string line in text.Split(new[] { "\r\n" }, StringSplitOptions.None))
            {
                int equals = line.IndexOf('=');
                if (equals < 0 && settings.Count > 0)
                {
                    var last = settings[settings.Count - 1];
                    settings[settings.Count - 1] = new KeyValuePair<string, string>(last.Key, last.Value + "\r\n" + line);
                }
                else
                {
                    settings.Add(SplitEntry(line));
                }
            }
            return settings;
        }

        /// <summary>The tuning text of the first endpoint of <paramref name="type"/> (and of
        /// <paramref name="mode"/>, <paramref name="brand"/> and <paramref name="model"/> where
        /// these are not empty) that has a profile of type <paramref name="profile"/>. Throws
        /// OrvaneException when nothing matches, the constant table holds no "frequency", or a
        /// preset names a missing constant.</summary>
        public byte[] TuningBytes(string type, string profile, string mode = "", string brand = "", string model = "")
        {
            byte[] typeBytes = Encode(type, nameof(type)), modeBytes = Encode(mode, nameof(mode)),
                   brandBytes = Encode(brand, nameof(brand)), modelBytes = Encode(model, nameof(model)),
                   profileBytes = Encode(profile, nameof(profile));
            CheckOpen();
            IntPtr text;
            lock (ConstantTableLock)
                text = Native.ParseTuningData(handle, typeBytes, modeBytes, brandBytes, modelBytes, profileBytes);
            if (text == IntPtr.Zero)
                throw new OrvaneException("no tuning for type '" + type + "', profile '" + profile + "': no " +
                    "endpoint and profile match, the constant table holds no \"frequency\", a preset names a " +
                    "missing constant, or memory ran out");
            return TakeText(text);
        }

        /// <summary>The tuning of one endpoint and profile (see TuningBytes).</summary>
        public TuningResult Tuning(string type, string profile, string mode = "", string brand = "", string model = "")
        {
            string text = Decode(TuningBytes(type, profile, mode, brand, model));
            string[] lines = text.Split(new[] { "\r\n" }, StringSplitOptions.None);
            string frequency = SplitEntry(lines[0]).Value;
            var sections = new List<KeyValuePair<string, IReadOnlyList<KeyValuePair<string, string>>>>();
            List<KeyValuePair<string, string>> entries = null;
            for (int index = 1; index < lines.Length; index++)
            {
                string line = lines[index];
                string next = index + 1 < lines.Length ? lines[index + 1] : null;
                if (line.Length == 0 && next != null && next.StartsWith("[", StringComparison.Ordinal) &&
                    next.EndsWith("] :", StringComparison.Ordinal))
                {
                    entries = new List<KeyValuePair<string, string>>();
                    sections.Add(new KeyValuePair<string, IReadOnlyList<KeyValuePair<string, string>>>(
                        next.Substring(1, next.Length - 4), entries));
                    index++;
                }
                else if (entries == null)
                {
                    frequency += "\r\n" + line;
                }
                else if (line.IndexOf('=') >= 0 || entries.Count == 0)
                {
                    entries.Add(SplitEntry(line));
                }
                else
                {
                    var last = entries[entries.Count - 1];
                    entries[entries.Count - 1] = new KeyValuePair<string, string>(last.Key, last.Value + "\r\n" + line);
                }
            }
            return new TuningResult(frequency, sections, text);
        }

        /// <summary>The "value" of the root's first "xml_version" element, or null when there is
        /// none (also when the file does not open or its root is not "device_data"). An empty
        /// value gives "".</summary>
        public static string FormatVersion(string path)
        {
            byte[] encoded = Encode(path, nameof(path));
            byte[] buffer = HeaderBuffer(HeaderBufferSize);
            Native.GetFormatVersion(encoded, buffer, buffer.Length);
            byte[] value = HeaderAnswer(buffer);
            if (value != null && value.Length == 0)
            {
                // Empty, or too long for the buffer: a value is never longer than its file.
                int size = RetrySize(path);
                if (size > HeaderBufferSize)
                {
                    buffer = HeaderBuffer(size);
                    Native.GetFormatVersion(encoded, buffer, size);
                    value = HeaderAnswer(buffer);
                }
            }
            return value == null ? null : Decode(value);
        }

        /// <summary>The "brand" and "model" of the root's first "endpoint" element; either is
        /// null when missing, and without a brand both are.</summary>
        public static BrandModel BrandAndModel(string path)
        {
            byte[] encoded = Encode(path, nameof(path));
            byte[] brand = HeaderBuffer(HeaderBufferSize), model = HeaderBuffer(HeaderBufferSize);
            Native.GetBrandAndModel(encoded, brand, brand.Length, model, model.Length);
            byte[] brandValue = HeaderAnswer(brand), modelValue = HeaderAnswer(model);
            if ((brandValue != null && brandValue.Length == 0) || (modelValue != null && modelValue.Length == 0))
            {
                int size = RetrySize(path);
                if (size > HeaderBufferSize)
                {
                    brand = HeaderBuffer(size);
                    model = HeaderBuffer(size);
                    Native.GetBrandAndModel(encoded, brand, size, model, size);
                    brandValue = HeaderAnswer(brand);
                    modelValue = HeaderAnswer(model);
                }
            }
            return new BrandModel(brandValue == null ? null : Decode(brandValue),
                                  modelValue == null ? null : Decode(modelValue));
        }

        /// <summary>The exact bytes of a constant loaded by the tuning queries so far, or null.</summary>
        public static byte[] ConstantBytes(string name)
        {
            byte[] encoded = Encode(name, nameof(name));
            lock (ConstantTableLock)
            {
                IntPtr value = Native.GetXmlConstantValue(encoded);
                return value == IntPtr.Zero ? null : CopyText(value);
            }
        }

        /// <summary>The value of a constant, decoded, or null (see ConstantBytes).</summary>
        public static string Constant(string name)
        {
            byte[] value = ConstantBytes(name);
            return value == null ? null : Decode(value);
        }

        void CheckOpen()
        {
            if (handle.IsClosed) throw new ObjectDisposedException(nameof(TuningDocument));
        }

        static KeyValuePair<string, string> SplitEntry(string line)
        {
            int equals = line.IndexOf('=');
            return equals < 0 ? new KeyValuePair<string, string>(line, "")
                              : new KeyValuePair<string, string>(line.Substring(0, equals), line.Substring(equals + 1));
        }

        // The text as UTF-8 with its NUL; a NUL inside would cut it short and name
        // another file or value.
        static byte[] Encode(string text, string parameter)
        {
            if (text == null) throw new ArgumentNullException(parameter);
            if (text.IndexOf('\0') >= 0) throw new ArgumentException("holds a NUL character", parameter);
            byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        static string Decode(byte[] bytes) { return Encoding.UTF8.GetString(bytes); }

        static unsafe byte[] CopyText(IntPtr text)
        {
            byte* start = (byte*)text;
            int length = 0;
            while (start[length] != 0) length++;
            var bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return bytes;
        }

        static byte[] TakeText(IntPtr text)
        {
            try { return CopyText(text); }
            finally { Native.FreeBuffer(text); }
        }

        // No NUL anywhere: a buffer that still holds none was left untouched.
        static byte[] HeaderBuffer(int size)
        {
            var buffer = new byte[size];
            for (int i = 0; i < size; i++) buffer[i] = 0xFF;
            return buffer;
        }

        static byte[] HeaderAnswer(byte[] buffer)
        {
            int end = Array.IndexOf(buffer, (byte)0);
            if (end < 0) return null;
            var value = new byte[end];
            Array.Copy(buffer, value, end);
            return value;
        }

        static int RetrySize(string path)
        {
            try { return (int)Math.Min(new FileInfo(path).Length + 1, int.MaxValue); }
            catch (Exception e) when (e is IOException || e is UnauthorizedAccessException ||
                                      e is ArgumentException || e is NotSupportedException ||
                                      e is System.Security.SecurityException)
            {
                return 0;
            }
        }
    }

    /// <summary>An open document's native handle, closed once with CloseTuningFile. A call
    /// that has the handle keeps it open until the call returns.</summary>
    sealed class DocumentHandle : SafeHandle
    {
        DocumentHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            Native.CloseTuningFile(handle);
            return true;
        }
    }

    // The eight exports. On Linux a host with only the run-time files has
    // libOrvane.so.0 and no libOrvane.so: when "Orvane" (Orvane.dll,
    // libOrvane.so) does not load, the versioned name is used. The choice is
    // made on first use by calling CloseTuningFile(NULL), which does nothing.
    static class Native
    {
        const int Unknown = 0, UnversionedName = 1, VersionedName = 2;
        static volatile int chosen = Unknown;

        static bool Versioned
        {
            get
            {
                if (chosen == Unknown) chosen = ChooseLibrary();
                return chosen == VersionedName;
            }
        }

        static int ChooseLibrary()
        {
            try
            {
                Unversioned.CloseTuningFile(IntPtr.Zero);
                return UnversionedName;
            }
            catch (DllNotFoundException unversioned) when (Environment.OSVersion.Platform == PlatformID.Unix)
            {
                try
                {
                    SoName.CloseTuningFile(IntPtr.Zero);
                    return VersionedName;
                }
                catch (DllNotFoundException versioned)
                {
                    throw new DllNotFoundException("the Orvane library loads neither as libOrvane.so nor as " +
                        "libOrvane.so.0 (" + unversioned.Message + "; " + versioned.Message + ")", versioned);
                }
            }
        }

        internal static DocumentHandle OpenTuningFile(byte[] path)
        { return Versioned ? SoName.OpenTuningFile(path) : Unversioned.OpenTuningFile(path); }
        internal static void CloseTuningFile(IntPtr document)
        { if (Versioned) SoName.CloseTuningFile(document); else Unversioned.CloseTuningFile(document); }
        internal static void FreeBuffer(IntPtr text)
        { if (Versioned) SoName.FreeBuffer(text); else Unversioned.FreeBuffer(text); }
        internal static void GetFormatVersion(byte[] path, byte[] buffer, int size)
        { if (Versioned) SoName.GetFormatVersion(path, buffer, size); else Unversioned.GetFormatVersion(path, buffer, size); }
        internal static void GetBrandAndModel(byte[] path, byte[] brand, int brandSize, byte[] model, int modelSize)
        {
            if (Versioned) SoName.GetBrandAndModel(path, brand, brandSize, model, modelSize);
            else Unversioned.GetBrandAndModel(path, brand, brandSize, model, modelSize);
        }
        internal static IntPtr ParseSettings(DocumentHandle document)
        { return Versioned ? SoName.ParseSettings(document) : Unversioned.ParseSettings(document); }
        internal static IntPtr ParseTuningData(DocumentHandle document, byte[] type, byte[] mode, byte[] brand,
                                               byte[] model, byte[] profile)
        {
            return Versioned ? SoName.ParseTuningData(document, type, mode, brand, model, profile)
                             : Unversioned.ParseTuningData(document, type, mode, brand, model, profile);
        }
        internal static IntPtr GetXmlConstantValue(byte[] name)
        { return Versioned ? SoName.GetXmlConstantValue(name) : Unversioned.GetXmlConstantValue(name); }

        static class Unversioned
        {
            const string Library = "Orvane";
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern DocumentHandle OpenTuningFile(byte[] path);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void CloseTuningFile(IntPtr document);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void FreeBuffer(IntPtr text);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void GetFormatVersion(byte[] path, byte[] buffer, int size);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void GetBrandAndModel(byte[] path, byte[] brand, int brandSize, byte[] model, int modelSize);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ParseSettings(DocumentHandle document);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ParseTuningData(DocumentHandle document, byte[] type, byte[] mode,
                                                          byte[] brand, byte[] model, byte[] profile);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr GetXmlConstantValue(byte[] name);
        }

        static class SoName
        {
            const string Library = "libOrvane.so.0";
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern DocumentHandle OpenTuningFile(byte[] path);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void CloseTuningFile(IntPtr document);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void FreeBuffer(IntPtr text);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void GetFormatVersion(byte[] path, byte[] buffer, int size);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern void GetBrandAndModel(byte[] path, byte[] brand, int brandSize, byte[] model, int modelSize);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ParseSettings(DocumentHandle document);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr ParseTuningData(DocumentHandle document, byte[] type, byte[] mode,
                                                          byte[] brand, byte[] model, byte[] profile);
            [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
            internal static extern IntPtr GetXmlConstantValue(byte[] name);
        }
    }
}
