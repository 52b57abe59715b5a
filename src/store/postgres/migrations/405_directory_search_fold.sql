-- The property-manager directory's search: each profile's name, brand and suburbs folded once,
-- when the row is written, as one text whose parts are joined by a unit separator (the search
-- text never holds one), so the search tests one stored text per row instead of folding every
-- row on every search. A trigger keeps it: every writer of these columns (imports, the claimed
-- profile's editor) keeps it true without knowing of it.
ALTER TABLE public_pm_profiles ADD COLUMN IF NOT EXISTS search_fold TEXT;

CREATE OR REPLACE FUNCTION public_pm_profiles_search_fold() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.search_fold := tb_fold(concat_ws(chr(31), NEW.name, NEW.brand, array_to_string(NEW.suburbs, chr(31))));
    RETURN NEW;
END;
$$;

DROP TRIGGER IF EXISTS public_pm_profiles_search_fold ON public_pm_profiles;
CREATE TRIGGER public_pm_profiles_search_fold
BEFORE INSERT OR UPDATE OF name, brand, suburbs ON public_pm_profiles
FOR EACH ROW EXECUTE FUNCTION public_pm_profiles_search_fold();

UPDATE public_pm_profiles SET search_fold = tb_fold(concat_ws(chr(31), name, brand, array_to_string(suburbs, chr(31))));
