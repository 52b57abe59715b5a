#!/usr/bin/perl
# Writes small MaxMind-format test databases into the folder given: country.mmdb and asn.mmdb
# that pass the geo-blocker's start-up probes, and country-bad.mmdb and asn-bad.mmdb that fail them.
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my $dir = shift or die "usage: $0 <out-dir>\n";

sub write_db {
  my ($path, $type, $types, $networks) = @_;
  my $tree = MaxMind::DB::Writer::Tree->new(
    ip_version            => 6,
    record_size           => 24,
    database_type         => $type,
    languages             => ['en'],
    description           => { en => "TallowBrook test $type" },
    map_key_type_callback => sub { $types->{ $_[0] } },
    # The documentation ranges (203.0.113.0/24) serve as visitors from a country too.
    remove_reserved_networks => 0,
  );
  for my $n (@$networks) { $tree->insert_network($n->[0], $n->[1]); }
  open my $fh, '>:raw', $path or die "$path: $!\n";
  $tree->write_tree($fh);
  close $fh;
}

my %country_types = (country => 'map', iso_code => 'utf8_string');
sub c { return { country => { iso_code => $_[0] } } }
write_db("$dir/country.mmdb", 'GeoLite2-Country', \%country_types, [
  ['122.56.0.0/16', c('NZ')], ['1.2.3.0/24', c('AU')], ['8.8.8.0/24', c('US')],
  ['114.114.114.0/24', c('CN')], ['5.6.7.0/24', c('DE')], ['3.3.0.0/16', c('US')],
  ['203.0.113.0/24', c('AU')],
]);
write_db("$dir/country-bad.mmdb", 'GeoLite2-Country', \%country_types, [
  ['122.56.0.0/16', c('NZ')], ['8.8.8.0/24', c('GB')], ['114.114.114.0/24', c('CN')],
]);

my %asn_types = (autonomous_system_number => 'uint32', autonomous_system_organization => 'utf8_string');
sub a { return { autonomous_system_number => $_[0], autonomous_system_organization => $_[1] } }
write_db("$dir/asn.mmdb", 'GeoLite2-ASN', \%asn_types, [
  ['8.8.8.0/24', a(15169, 'GOOGLE')], ['122.56.0.0/16', a(4771, 'Spark New Zealand')],
  ['3.3.0.0/16', a(16509, 'AMAZON-02')], ['1.2.3.0/24', a(4739, 'Internode')],
]);
write_db("$dir/asn-bad.mmdb", 'GeoLite2-ASN', \%asn_types, [
  ['8.8.8.0/24', a(4771, 'not Google')], ['122.56.0.0/16', a(4771, 'Spark New Zealand')],
]);
