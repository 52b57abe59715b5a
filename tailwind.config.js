// Tailwind CSS build of /static/tailwind.min.css. Class names are read from our C++ page
// components (string literals in src/**/*.cpp and *.h) and from our own browser scripts; a class
// that only ever exists as a computed string must be listed in the safelist below.
/** @type {import('tailwindcss').Config} */
module.exports = {
  content: [
    './src/**/*.{cpp,h}',
    './assets/static/**/*.js',
  ],
  safelist: [
    // Badge pills answered by the badge endpoints and raised by scripts at run time.
    'bg-red-700', 'bg-amber-700', 'min-w-[1.1rem]', 'h-[1.1rem]',
  ],
  theme: {
    extend: {
      // A shade darker than Tailwind's own gray-500, so small grey text keeps a 4.5:1 contrast
      // on the grey page backgrounds (gray-50, gray-100) as well as on white.
      colors: { gray: { 500: '#646b79' } },
    },
  },
  plugins: [],
};
